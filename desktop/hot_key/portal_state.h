// Where the hot key stands with the desktop's portal, and what each word from the bus
// makes of it; the session (hot_key_portal.cpp) does the steps. Nothing here speaks
// to the bus.
#pragma once

namespace kivo_desktop {

enum class PortalState {
    kPortal,      // asked of the portal, or held through its session
    kFellBack,    // given to the X11 grab (or to none); a portal that comes later is asked
    kAskingLate,  // asking a portal that came after the fall-back; the grab stays until it answers
};

enum class PortalEvent {
    kSessionGiven,    // the portal gave a session
    kSessionRefused,  // the portal answered the request without one
    kCallFailed,      // a call to the portal failed: none there, no answer, ...
    kCannot,          // no shortcut to be had: no bus, the binding failed, the portal keeps stopping
    kSessionLost,     // the session ended without Kivo closing it
    kPortalAppeared,  // the portal's name has an owner again
};

enum class PortalStep {
    kNone,
    kFallBack,  // to the X11 grab, said once
    kRetry,     // ask the portal again, within the limit of stops in a row
    kAskAnew,   // the session is gone: forget it and ask again
    kAskLate,   // ask the portal that came later, its stops counted from nought
};

struct PortalMove {
    PortalState state;
    PortalStep step;
};

// `held`: a session is held; `retrying`: the portal stopped and is being asked again.
constexpr PortalMove NextPortalMove(PortalState state, PortalEvent event, bool held, bool retrying)
{
    switch (event) {
    case PortalEvent::kSessionGiven:  // it replaces the grab, or the one waiting for a key
        return {PortalState::kPortal, PortalStep::kNone};
    case PortalEvent::kSessionLost:
        return {state, held && state == PortalState::kPortal ? PortalStep::kAskAnew : PortalStep::kNone};
    case PortalEvent::kPortalAppeared:
        if (state == PortalState::kFellBack && !held)
            return {PortalState::kAskingLate, PortalStep::kAskLate};
        return {state, PortalStep::kNone};
    case PortalEvent::kCallFailed:
        if (state == PortalState::kPortal && retrying && !held)
            return {state, PortalStep::kRetry};  // the restarted portal failed to start
        [[fallthrough]];
    case PortalEvent::kSessionRefused:
        if (state == PortalState::kAskingLate)  // the later portal cannot either: the grab stays, said once already
            return {PortalState::kFellBack, PortalStep::kNone};
        [[fallthrough]];
    case PortalEvent::kCannot:
        if (state == PortalState::kPortal)
            return {PortalState::kFellBack, PortalStep::kFallBack};
        return {state, PortalStep::kNone};
    }
    return {state, PortalStep::kNone};
}

}  // namespace kivo_desktop
