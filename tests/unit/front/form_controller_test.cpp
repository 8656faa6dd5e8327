// The form controller's own rules, without a toolkit: the close lock, the request to terminate
// and an exception parked by a handler.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "front/form_controller.h"

namespace trevlomax::testing {
namespace {

// The lock refuses outside closes. CloseFromCode lifts the refusal only while its callback runs,
// and the lock is back in force once it returns.
TEST(FormController, TheCloseLockRefusesOnlyACloseFromOutside) {
  FormController controller(FormContext{});
  EXPECT_FALSE(controller.RefusesClose());
  controller.LockClose();
  EXPECT_TRUE(controller.CloseLocked());
  EXPECT_TRUE(controller.RefusesClose());
  bool refusedDuringOwnClose = true;
  controller.CloseFromCode([&] { refusedDuringOwnClose = controller.RefusesClose(); });
  EXPECT_FALSE(refusedDuringOwnClose);
  EXPECT_TRUE(controller.RefusesClose());
  controller.UnlockClose();
  EXPECT_FALSE(controller.CloseLocked());
  EXPECT_FALSE(controller.RefusesClose());
}

// Before the message loop runs, a termination request only sets the flag; the end callback is
// called, with code 0, only once the loop is marked running.
TEST(FormController, TerminationEndsTheLoopOnlyWhileItRuns) {
  std::vector<int> ends;
  FormController controller(FormContext{}, [&](int code) { ends.push_back(code); });
  controller.RequestTermination();
  EXPECT_TRUE(controller.TerminationRequested());
  EXPECT_TRUE(ends.empty());
  controller.SetMessageLoopRunning(true);
  controller.RequestTermination();
  EXPECT_EQ(ends, std::vector<int>{0});
}

// Each exception from a handler requests termination with code 1, but only the first is kept and
// rethrown after the loop stops; the second is dropped.
TEST(FormController, AnExceptionIsParkedUntilTheLoopHasEnded) {
  std::vector<int> ends;
  FormController controller(FormContext{}, [&](int code) { ends.push_back(code); });
  controller.SetMessageLoopRunning(true);
  controller.Guarded([] { throw std::runtime_error("first"); });
  controller.Guarded([] { throw std::runtime_error("second"); });
  EXPECT_TRUE(controller.TerminationRequested());
  EXPECT_EQ(ends, (std::vector<int>{1, 1}));
  controller.SetMessageLoopRunning(false);
  std::string shown;
  try {
    controller.RethrowPending();
  } catch (const std::runtime_error& e) {
    shown = e.what();
  }
  EXPECT_EQ(shown, "first");
  // Given once: a second look finds nothing.
  EXPECT_NO_THROW(controller.RethrowPending());
}

// A handler that returns normally neither requests termination nor parks anything, and an empty
// FormContext gives a controller without a session.
TEST(FormController, AHandlerThatReturnsLeavesTheRunGoing) {
  FormController controller(FormContext{});
  bool ran = false;
  controller.Guarded([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(controller.TerminationRequested());
  EXPECT_FALSE(controller.HasSession());
  EXPECT_NO_THROW(controller.RethrowPending());
}

}  // namespace
}  // namespace trevlomax::testing
