#include "codecs/streams/assign_object.h"

#include "codecs/streams/stream_errors.h"

namespace zorvo {

namespace diagram {

namespace {

// The pair (destination, source) whose copy is being handed from one base
// operation to the other. When the other base operation meets the same pair,
// neither class knows how to copy it: fail instead of going back and forth.
struct AssignGuard
{
    const AssignObject *Dest = nullptr;
    const AssignObject *Source = nullptr;
};
thread_local AssignGuard currentAssign;

[[noreturn]] void cannotAssign(const AssignObject &Source, const AssignObject &Dest)
{
    throw Exception(QStringLiteral("Cannot assign ") + QString::fromLatin1(Source.className()) + QStringLiteral(" to ")
                    + QString::fromLatin1(Dest.className()));
}

class GuardScope
{
public:
    GuardScope(const AssignObject *dest, const AssignObject *source) : Saved(currentAssign)
    {
        currentAssign = {dest, source};
    }
    ~GuardScope() { currentAssign = Saved; }

private:
    AssignGuard Saved;
};

} // namespace

void AssignObject::Assign(const AssignObject &Source)
{
    if (currentAssign.Dest == this && currentAssign.Source == &Source)
        cannotAssign(Source, *this);
    GuardScope scope(this, &Source);
    Source.assignTo(*this);
}

void AssignObject::assignTo(AssignObject &Dest) const
{
    if (currentAssign.Dest == &Dest && currentAssign.Source == this)
        cannotAssign(*this, Dest);
    GuardScope scope(&Dest, this);
    Dest.Assign(*this);
}

} // namespace diagram

} // namespace zorvo
