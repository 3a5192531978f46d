#pragma once
// Root of every copyable object: bitmaps, stream objects, diagram objects.
namespace zorvo {

namespace diagram {

class AssignObject
{
public:
    virtual ~AssignObject() = default;

    // Name shown in error messages (the class's own name, not a mangled one).
    virtual const char *className() const { return "TAssignObject"; }

    // Copy Source into this object. The base hands the work to Source.assignTo.
    virtual void Assign(const AssignObject &Source);
    // Copy this object into Dest. The base hands the work to Dest.Assign.
    virtual void assignTo(AssignObject &Dest) const;
};

} // namespace diagram

} // namespace zorvo
