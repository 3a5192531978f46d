#include "diagram/streams/assign_object.h"

#include "diagram/streams/stream_errors.h"

namespace diagram {

namespace {

// The pair (destination, source) whose copy is being handed from one base
// operation to the other. When the other base operation meets the same pair,
// neither class knows how to copy it: fail instead of going back and forth.
struct AssignGuard
{
    const TAssignObject *Dest = nullptr;
    const TAssignObject *Source = nullptr;
};
thread_local AssignGuard currentAssign;

[[noreturn]] void cannotAssign(const TAssignObject &Source, const TAssignObject &Dest)
{
    throw Exception(QStringLiteral("Cannot assign ") + QString::fromLatin1(Source.ClassName()) + QStringLiteral(" to ")
                    + QString::fromLatin1(Dest.ClassName()));
}

class GuardScope
{
public:
    GuardScope(const TAssignObject *dest, const TAssignObject *source) : Saved(currentAssign)
    {
        currentAssign = {dest, source};
    }
    ~GuardScope() { currentAssign = Saved; }

private:
    AssignGuard Saved;
};

} // namespace

void TAssignObject::Assign(const TAssignObject &Source)
{
    if (currentAssign.Dest == this && currentAssign.Source == &Source)
        cannotAssign(Source, *this);
    GuardScope scope(this, &Source);
    Source.AssignTo(*this);
}

void TAssignObject::AssignTo(TAssignObject &Dest) const
{
    if (currentAssign.Dest == &Dest && currentAssign.Source == this)
        cannotAssign(*this, Dest);
    GuardScope scope(&Dest, this);
    Dest.Assign(*this);
}

} // namespace diagram
