// Tests of where the hot key stands with the desktop's portal after each word from the bus.
#include <gtest/gtest.h>

#include "desktop/hot_key/portal_state.h"

namespace {

using kivo_desktop::NextPortalMove;
using kivo_desktop::PortalEvent;
using kivo_desktop::PortalState;
using kivo_desktop::PortalStep;

// Runs a table of single transitions through NextPortalMove, which takes the current state, an
// event and two flags and answers with the next state and the step to carry out. Each row starts
// from a state of its own and nothing is carried from one row to the next, so rows can be added or
// reordered freely. The same event can give different steps by state: a failed call in kPortal
// with both flags false yields kFallBack, while in kAskingLate it also ends in kFellBack but with
// kNone, since the grab is already in place.
TEST(PortalState, EachWordOfTheBusMovesTheHotKeyAsThePlayerIsTold)
{
    constexpr PortalState kPortal = PortalState::kPortal;
    constexpr PortalState kFellBack = PortalState::kFellBack;
    constexpr PortalState kLate = PortalState::kAskingLate;
    const struct {
        const char* what;
        PortalState state;
        PortalEvent event;
        // Whether a session is held. It decides kSessionLost in kPortal: true gives kAskAnew,
        // false gives kNone. After the fall-back it also keeps kPortalAppeared from asking again.
        bool held;
        // Turns a failed call in kPortal into kRetry, but only while no session is held; a refusal
        // falls back even when this is true. Rows are filled by position, so swapping this with
        // the flag before it would still compile.
        bool retrying;
        PortalState next;
        PortalStep step;
    } cases[] = {
        {"a session given", kPortal, PortalEvent::kSessionGiven, false, false, kPortal, PortalStep::kNone},
        {"a session given after the fall-back replaces the grab", kFellBack, PortalEvent::kSessionGiven, false, false,
         kPortal, PortalStep::kNone},
        {"a session given by the later portal", kLate, PortalEvent::kSessionGiven, false, false, kPortal,
         PortalStep::kNone},
        {"no portal at first: the grab", kPortal, PortalEvent::kCallFailed, false, false, kFellBack,
         PortalStep::kFallBack},
        {"a refusal: the grab", kPortal, PortalEvent::kSessionRefused, false, true, kFellBack, PortalStep::kFallBack},
        {"no bus, no binding, a portal that keeps stopping: the grab", kPortal, PortalEvent::kCannot, true, true,
         kFellBack, PortalStep::kFallBack},
        {"a restarted portal that failed to start is asked again", kPortal, PortalEvent::kCallFailed, false, true,
         kPortal, PortalStep::kRetry},
        {"a failed call while the session is held: the grab", kPortal, PortalEvent::kCallFailed, true, true, kFellBack,
         PortalStep::kFallBack},
        {"a later portal that fails keeps the grab, said once", kLate, PortalEvent::kCallFailed, false, false,
         kFellBack, PortalStep::kNone},
        {"a later portal that refuses keeps the grab, said once", kLate, PortalEvent::kSessionRefused, false, false,
         kFellBack, PortalStep::kNone},
        {"an answer after the fall-back says nothing again", kFellBack, PortalEvent::kCallFailed, false, true,
         kFellBack, PortalStep::kNone},
        {"a refusal after the fall-back says nothing again", kFellBack, PortalEvent::kSessionRefused, false, false,
         kFellBack, PortalStep::kNone},
        {"a second reason to fall back says nothing again", kFellBack, PortalEvent::kCannot, true, false, kFellBack,
         PortalStep::kNone},
        {"the session lost: asked anew", kPortal, PortalEvent::kSessionLost, true, false, kPortal,
         PortalStep::kAskAnew},
        {"lost before any session: nothing", kPortal, PortalEvent::kSessionLost, false, true, kPortal,
         PortalStep::kNone},
        {"lost after the fall-back: nothing", kFellBack, PortalEvent::kSessionLost, true, false, kFellBack,
         PortalStep::kNone},
        {"a portal that comes after the fall-back is asked", kFellBack, PortalEvent::kPortalAppeared, false, false,
         kLate, PortalStep::kAskLate},
        {"one asked already: not again", kLate, PortalEvent::kPortalAppeared, false, false, kLate, PortalStep::kNone},
        {"a portal that comes while one serves: nothing", kPortal, PortalEvent::kPortalAppeared, false, false,
         kPortal, PortalStep::kNone},
        {"after the fall-back with a session kept: nothing", kFellBack, PortalEvent::kPortalAppeared, true, false,
         kFellBack, PortalStep::kNone},
    };
    for (const auto& c : cases) {
        const auto move = NextPortalMove(c.state, c.event, c.held, c.retrying);
        // Compared as integers so that a failure prints readable numbers; the row's text tells
        // which case broke, and the remaining rows still run.
        EXPECT_EQ(static_cast<int>(move.state), static_cast<int>(c.next)) << c.what;
        EXPECT_EQ(static_cast<int>(move.step), static_cast<int>(c.step)) << c.what;
    }
}

}  // namespace
