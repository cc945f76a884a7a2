/*
 * Checks how the notification center registers, calls and removes handlers, and what it logs or
 * throws when it refuses. Registrations sit in Notifications, which maps a name to its observer
 * and handler pairs in the order they were added. A post walks that list, and observers queued in
 * ObserversToRemove meanwhile are dropped when the outermost post ends. Bad observers and useless
 * arguments are only logged, while changing a name during its own post, or calling from a foreign
 * thread, throws.
 */
#include <any>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "ui_framework/Util/NotificationCenter.h"

namespace {

using Kiln_UIFramework::Runtime::Util::NotificationCenter;
using Args = std::vector<std::any>;
using engine::LogLevel;

// These texts are compared with what the center logs, spelling and spacing included, so a change
// has to be made on both sides.
const std::string NULL_OBSERVER = "Null observer specified for notification in AddObserver";
const std::string NOT_EXIST = "No need to remove notification not exist!!!";

std::string Destroyed(const std::string& _name) {
    return "Opps! Recive notification '" + _name + "' ,but handler has been destroyed";
}

// Each test gets a fresh center of its own, so registrations do not leak from one test to the next
// as they would through the shared instance.
class NotificationCenterTest : public ::testing::Test {
protected:
    NotificationCenter center;
    engine::LogCapture log;
    int a = 0, b = 0, c = 0;  // observers identified by address
    std::vector<std::string> calls;
};

TEST_F(NotificationCenterTest, TheCenterIsOneInstance) {
    EXPECT_EQ(&NotificationCenter::GetNotificationCenter(), &NotificationCenter::GetNotificationCenter());
}

TEST_F(NotificationCenterTest, PostCallsEveryHandlerInRegistrationOrderWithTheSameArray) {
    std::vector<const Args*> seen;
    std::vector<size_t> sizes;
    // Builds a handler that takes the argument array. The name is captured by copy because the
    // parameter is gone when the handler runs; the vectors outlive the posts and are captured by
    // reference.
    auto record = [&](std::string _name) {
        return [&, _name](const Args& _args) {
            calls.push_back(_name);
            seen.push_back(&_args);
            sizes.push_back(_args.size());
        };
    };
    center.AddObserver(&b, "N", record("b"));
    // This handler takes no arguments, so it adds to calls but not to seen or sizes, which
    // therefore hold two entries for three calls.
    center.AddObserver(&a, "N", [&] { calls.push_back("a"); });
    center.AddObserver(&c, "N", record("c"));

    // A post without arguments still hands the handlers an array, an empty one.
    center.PostNotification("N");
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(sizes, (std::vector<size_t>{0, 0}));
    ASSERT_EQ(seen.size(), 2u);
    // Only the addresses are compared. The array belongs to the finished post, so the pointers
    // must not be followed here.
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_TRUE(log.Entries().empty());

    calls.clear();
    seen.clear();
    const Args args{std::string("42")};
    // The handler without parameters goes first, because the next post carries an argument and
    // such a handler would add an error to the log.
    center.RemoveObserver(&a, "N");
    center.PostNotification("N", args);
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "c"}));
    // The handlers receive the caller's own array by reference and not a copy, so its address
    // comes back.
    EXPECT_EQ(seen, (std::vector<const Args*>{&args, &args}));
    EXPECT_EQ(std::any_cast<std::string>(args[0]), "42");
}

TEST_F(NotificationCenterTest, SecondRegistrationOfAnObserverKeepsTheFirstHandler) {
    center.AddObserver(&a, "N", [&] { calls.push_back("first"); });
    center.AddObserver(&a, "N", [&](const Args&) { calls.push_back("second"); });
    // The pair of name and observer decides what a duplicate is, not the kind of handler. The same
    // observer under "M" is a separate registration.
    center.AddObserver(&a, "N", [&] { calls.push_back("third"); });
    center.AddObserver(&a, "M", [&] { calls.push_back("other name"); });

    center.PostNotification("N");
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
    EXPECT_EQ(center.Notifications.at("N").size(), 1u);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(NotificationCenterTest, ArgumentsToANoParamsHandlerCallItThenLogTheUselessParameterError) {
    // The start value is one the count would not have, so reading 0 later proves both that the
    // handler ran and that the error was logged after it.
    size_t errorsDuringCall = 99;
    center.AddObserver(&a, "DisplayX", [&] { errorsDuringCall = log.Count(LogLevel::Error); });

    center.PostNotification("DisplayX", Args{std::string("id")});
    EXPECT_EQ(errorsDuringCall, 0u);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "Handler 'NotificationHandlerNoParams' receive useless paramter. notification:DisplayX"));
}

TEST_F(NotificationCenterTest, RemovingTheLastObserverRemovesTheNameAndALaterRemovalLogsNotExist) {
    center.AddObserver(&a, "N", [&] { calls.push_back("a"); });
    center.AddObserver(&b, "N", [&] { calls.push_back("b"); });

    center.RemoveObserver(&c, "N");  // not an observer: nothing changes, nothing logged
    center.RemoveObserver(&a, "N");
    // b is still registered, so the name has to stay in the map.
    ASSERT_TRUE(center.Notifications.contains("N"));
    EXPECT_TRUE(log.Entries().empty());

    center.RemoveObserver(&b, "N");
    EXPECT_FALSE(center.Notifications.contains("N"));
    center.PostNotification("N");
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(log.Entries().empty());  // a post to a name without observers logs nothing

    // Both ways to a missing name are covered: one that lost its last observer, and one that was
    // never registered. Each logs one error.
    center.RemoveObserver(&b, "N");
    center.RemoveObserver(&a, "Never");
    EXPECT_EQ(log.Count(LogLevel::Error), 2u);
    EXPECT_TRUE(log.Contains(LogLevel::Error, NOT_EXIST));
}

TEST_F(NotificationCenterTest, TwoStringRegistrationRegistersNothingAndFailsNotImplemented) {
    bool called = false;
    // The refusal comes before anything is stored, so the post below finds no handler and the
    // removal logs that the name does not exist.
    EXPECT_THROW(center.AddObserver(&a, "ErrorPageDataPush", [&](std::string, std::string) { called = true; }),
                 engine::NotImplementedError);
    EXPECT_TRUE(center.Notifications.empty());

    center.PostNotification("ErrorPageDataPush", Args{std::string("hint"), std::string("kind")});
    center.RemoveObserver(&a, "ErrorPageDataPush");
    EXPECT_FALSE(called);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Error, NOT_EXIST));
}

TEST_F(NotificationCenterTest, InvalidRegistrationsAreRefusedWithTheNullObserverLine) {
    engine::Engine engine;
    // Outside a frame the object is freed at once; only a Ref to it is left.
    engine::SceneObject* object = engine::SceneObject::Create("gone");
    const engine::Ref<engine::SceneObject> gone(object);
    engine::DestroyImmediate(object);

    // The casts give the null pointers a type, so that the conversion from a plain address and the
    // one from an engine object are both tried.
    const struct {
        const char* what;
        NotificationCenter::Observer observer;
        std::string name;
    } cases[] = {
        {"empty name", &a, ""},
        {"null pointer", static_cast<int*>(nullptr), "N"},
        {"default observer", {}, "N"},
        {"null engine object", static_cast<engine::SceneObject*>(nullptr), "N"},
        {"destroyed engine object", gone, "N"},
        {"empty engine ref", engine::Ref<engine::SceneObject>(), "N"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        // Cleared for each case, so the single entry expected below belongs to this case alone.
        log.Clear();
        center.AddObserver(item.observer, item.name, [&] { calls.push_back("called"); });
        EXPECT_TRUE(center.Notifications.empty());
        ASSERT_EQ(log.Entries().size(), 1u);
        // A refused registration is reported at Info level, not as an error, and nothing is
        // thrown.
        EXPECT_TRUE(log.Contains(LogLevel::Info, NULL_OBSERVER));
    }
}

TEST_F(NotificationCenterTest, DestroyedEngineObjectAndEmptyHandlersLogDestroyedOnEveryPost) {
    engine::Engine engine;
    engine::SceneObject* page = engine::SceneObject::Create("x");
    center.AddObserver(page, "N", [&] { calls.push_back("page"); });
    // An empty handler is accepted at registration and counts as destroyed from the first post on,
    // which accounts for the one entry logged while the page is still alive.
    center.AddObserver(&a, "N", NotificationCenter::NotificationHandler());
    center.AddObserver(&b, "N", [&] { calls.push_back("b"); });

    center.PostNotification("N");
    EXPECT_EQ(calls, (std::vector<std::string>{"page", "b"}));
    ASSERT_EQ(log.Entries().size(), 1u);

    // The page's lambda could still be called, but the center looks at the observer first and
    // skips the handler once the object is gone.
    engine::DestroyImmediate(page);
    log.Clear();
    calls.clear();
    center.PostNotification("N");
    center.PostNotification("N");
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "b"}));
    // Two dead entries, the page and the empty handler, times two posts make four errors.
    EXPECT_EQ(log.Count(LogLevel::Error), 4u);
    for (const auto& entry : log.Entries()) EXPECT_EQ(entry.Text, Destroyed("N"));
    EXPECT_EQ(center.Notifications.at("N").size(), 3u);  // nothing purges them

    // The stale entry stays keyed by the old object's anchor; a new object is a new observer.
    engine::SceneObject* next = engine::SceneObject::Create("x");
    center.AddObserver(next, "N", [&] { calls.push_back("next"); });
    EXPECT_EQ(center.Notifications.at("N").size(), 4u);
}

TEST_F(NotificationCenterTest, EngineObjectIsTheSameObserverAsPointerOrRef) {
    engine::Engine engine;
    engine::SceneObject* page = engine::SceneObject::Create("x");
    center.AddObserver(page, "N", [&] { calls.push_back("page"); });
    center.AddObserver(engine::Ref<engine::SceneObject>(page), "N", [&] { calls.push_back("again"); });
    // One removal empties the map only if the Ref was taken as a duplicate of the pointer, and if
    // a pointer to the base type finds the same entry.
    center.RemoveObserver(static_cast<const engine::Object*>(page), "N");
    EXPECT_TRUE(center.Notifications.empty());
}

TEST_F(NotificationCenterTest, HandlersOfOtherKindsAreSkippedSilently) {
    // AddObserverFunc stores whatever it is given, and the post calls only the handler kinds it
    // knows. The int in the posted array does not make this handler match.
    center.AddObserverFunc(&a, "N", std::function<void(int)>([&](int) { calls.push_back("int"); }));
    center.AddObserverFunc(&b, "N", std::string("not a handler"));
    center.AddObserver(&c, "N", [&](const Args&) { calls.push_back("c"); });

    center.PostNotification("N", Args{1});
    EXPECT_EQ(calls, std::vector<std::string>{"c"});
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(NotificationCenterTest, HandlersCannotChangeThePostedNameButCanDeferRemovals) {
    center.AddObserver(&a, "N", [&] {
        calls.push_back("a");
        // a queues itself and b while the post is running. b is still called in this round, since
        // the queue is worked off only at the end.
        center.ObserversToRemove.push_back(&a);
        center.ObserversToRemove.push_back(&b);
    });
    center.AddObserver(&b, "N", [&] { calls.push_back("b"); });
    center.AddObserver(&c, "Other", [&] { center.RemoveObserver(&a, "N"); });

    center.PostNotification("N");
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));  // removals apply after the post
    EXPECT_FALSE(center.Notifications.contains("N"));

    center.AddObserver(&a, "N", [&] { center.AddObserver(&b, "N", [] {}); });
    // The refusal is thrown inside the handler and passes through the post to the caller, so a
    // handler's exception is not swallowed.
    EXPECT_THROW(center.PostNotification("N"), engine::PreconditionError);
    center.RemoveObserver(&a, "N");
    // The post of "Other" runs c's handler, which tries to remove a from "N". That is refused too,
    // so the ban covers names posted further out and not just the innermost one.
    center.AddObserver(&a, "N", [&] { center.PostNotification("Other"); });
    EXPECT_THROW(center.PostNotification("N"), engine::PreconditionError);
    EXPECT_EQ(center.Notifications.at("N").size(), 1u);

    // After a refused change the center is usable again.
    center.RemoveObserver(&a, "N");
    EXPECT_FALSE(center.Notifications.contains("N"));
}

TEST_F(NotificationCenterTest, NestedPostOfTheSameNameLeavesThePurgeToTheOuterPost) {
    int depth = 0;
    center.AddObserver(&a, "N", [&] {
        calls.push_back("a" + std::to_string(depth));
        // Only the first call posts again, otherwise the recursion would never end. The order is
        // a0, then the nested a1 and b, then the outer b.
        if (depth++ == 0) center.PostNotification("N");
        // a is queued twice, once by the nested call and once by the outer one, and the purge has
        // to cope with that. Purging after the nested post would change the list the outer one is
        // still walking.
        center.ObserversToRemove.push_back(&a);
    });
    center.AddObserver(&b, "N", [&] { calls.push_back("b"); });

    center.PostNotification("N");
    EXPECT_EQ(calls, (std::vector<std::string>{"a0", "a1", "b", "b"}));
    ASSERT_EQ(center.Notifications.at("N").size(), 1u);
    EXPECT_EQ(center.Notifications.at("N")[0].first, NotificationCenter::Observer(&b));
}

TEST_F(NotificationCenterTest, CallsOffTheMainThreadAreRefused) {
    engine::Engine engine;
    bool refused = false;
    std::thread worker([&] {
        // An exception that left the thread's function would end the whole program, so it is
        // caught here and passed on as a flag.
        try {
            center.PostNotification("N");
        } catch (const engine::PreconditionError&) {
            refused = true;
        }
    });
    // The join orders the worker's write before the read below, so the flag needs no atomic.
    worker.join();
    EXPECT_TRUE(refused);
}

} // namespace
