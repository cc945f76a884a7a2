/*
 * Pins down when two delegates count as equal and what an event does with that equality. Identity
 * comes from the object and member, from the function, or, for a wrapped callable, from the act of
 * wrapping it. An event keeps its delegates in order, raises them in that order and finds the one
 * to remove by identity. Later tests change the list during a raise, destroy objects that handlers
 * are tied to, and use one event from several threads.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/EngineFixture.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Delegate.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Event.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"

namespace {

using IntDelegate = engine::Delegate<void(int)>;

// OnOther stores the negated value, so Seen shows which member ran: raising 3 on both leaves 3 and
// -3.
struct Listener {
    std::vector<int> Seen;
    void OnValue(int _v) { Seen.push_back(_v); }
    void OnOther(int _v) { Seen.push_back(-_v); }
    void OnConst(int) const {}
};

// &Derived::OnValue still has the type void (Listener::*)(int), so only the type of the object
// pointer differs between the two bindings compared.
struct Derived : Listener {};

int freeCalls = 0;
void FreeA(int) { ++freeCalls; }
void FreeB(int) {}

TEST(DelegateTest, MemberBindingsEqualBySameObjectAndSameMember) {
    Listener a, b;
    EXPECT_EQ(IntDelegate(&a, &Listener::OnValue), IntDelegate(&a, &Listener::OnValue));
    EXPECT_EQ(IntDelegate::Bind<&Listener::OnValue>(&a), IntDelegate(&a, &Listener::OnValue));
    EXPECT_NE(IntDelegate(&a, &Listener::OnValue), IntDelegate(&b, &Listener::OnValue));
    EXPECT_NE(IntDelegate(&a, &Listener::OnValue), IntDelegate(&a, &Listener::OnOther));
    EXPECT_EQ(IntDelegate(&a, &Listener::OnConst), IntDelegate(static_cast<const Listener*>(&a), &Listener::OnConst));

    // An inherited member bound through the derived object is the same binding.
    Derived d;
    EXPECT_EQ(IntDelegate(&d, &Derived::OnValue), IntDelegate(static_cast<Listener*>(&d), &Listener::OnValue));

    IntDelegate bound(&a, &Listener::OnValue);
    bound(7);
    EXPECT_EQ(a.Seen, std::vector<int>{7});
    // A null object is refused when the delegate is built, not when it is first called.
    EXPECT_THROW(IntDelegate(static_cast<Listener*>(nullptr), &Listener::OnValue), engine::PreconditionError);
}

TEST(DelegateTest, FreeFunctionsEqualByFunction) {
    EXPECT_EQ(IntDelegate(&FreeA), IntDelegate(FreeA));
    EXPECT_NE(IntDelegate(&FreeA), IntDelegate(&FreeB));
    freeCalls = 0;
    IntDelegate{&FreeA}(1);
    EXPECT_EQ(freeCalls, 1);
}

TEST(DelegateTest, CallablesHaveOneIdentitySharedByCopies) {
    int calls = 0;
    auto lambda = [&calls](int) { ++calls; };
    IntDelegate first(lambda);
    IntDelegate copy = first;
    EXPECT_EQ(first, copy);
    EXPECT_NE(first, IntDelegate(lambda));  // wrapping the same lambda again is a new identity

    std::function<void(int)> fn = lambda;
    // Each conversion from fn is a wrapping of its own, so even two made from one variable differ.
    EXPECT_NE(IntDelegate(fn), IntDelegate(fn));

    copy(1);
    first(2);
    EXPECT_EQ(calls, 2);

    IntDelegate moved = std::move(copy);
    // Moving carries the identity along, so the result still equals the delegate that copy was
    // made from.
    EXPECT_EQ(moved, first);
    EXPECT_FALSE(copy);  // a moved-from delegate is empty
}

TEST(DelegateTest, EmptyDelegates) {
    EXPECT_EQ(IntDelegate(), IntDelegate(nullptr));
    EXPECT_FALSE(IntDelegate(std::function<void(int)>()));
    EXPECT_FALSE(IntDelegate(static_cast<void (*)(int)>(nullptr)));
    EXPECT_NE(IntDelegate(), IntDelegate(&FreeA));
    EXPECT_THROW(IntDelegate()(1), engine::PreconditionError);
}

TEST(EventTest, RemoveTakesTheLastAddedEqualDelegateAndIgnoresAbsentOnes) {
    std::vector<std::string> order;
    IntDelegate a([&](int) { order.push_back("a"); });
    IntDelegate b([&](int) { order.push_back("b"); });
    engine::Event<int> event;
    event += a;
    event += b;
    event += a;

    EXPECT_FALSE(event.Remove(IntDelegate([](int) {})));
    EXPECT_EQ(event.Count(), 3u);
    // The list a, b, a becomes a, b; taking the first match instead would leave b, a.
    event -= a;
    event(0);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));

    event -= a;
    event -= b;
    EXPECT_TRUE(event.IsEmpty());
    event.Raise(0);  // empty raise is a no-op
    EXPECT_EQ(order.size(), 2u);
}

TEST(EventTest, MemberShorthandsUseBindingIdentity) {
    Listener listener;
    engine::Event<int> event;
    event.Add(&listener, &Listener::OnValue);
    event += IntDelegate::Bind<&Listener::OnOther>(&listener);
    event(3);
    // A fresh object and member pair finds the handler without the delegate that was added.
    // Afterwards 4 reaches OnOther alone and is stored as -4.
    EXPECT_TRUE(event.Remove(&listener, &Listener::OnValue));
    event(4);
    EXPECT_EQ(listener.Seen, (std::vector<int>{3, -3, -4}));
    event.Clear();
    EXPECT_TRUE(event.IsEmpty());
}

TEST(EventTest, AddsDuringARaiseApplyFromTheNextRaiseAndRemovalsAtOnce) {
    engine::Event<int> event;
    std::vector<std::string> calls;
    IntDelegate late([&](int) { calls.push_back("late"); });
    IntDelegate second([&](int) { calls.push_back("second"); });
    IntDelegate twice([&](int) { calls.push_back("twice"); });
    IntDelegate first([&](int) {
        calls.push_back("first");
        event -= second;  // not called after its removal
        event -= twice;   // the last-added of the two goes
        event += late;    // not called in this raise
    });
    event += first;
    event += twice;
    event += second;
    event += twice;

    // The list starts as first, twice, second, twice. The first handler cuts it to first, twice
    // and appends late, which this raise leaves out.
    event(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "twice"}));

    calls.clear();
    event -= first;
    event(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"twice", "late"}));

    // A handler that clears the event stops the rest of the raise.
    calls.clear();
    // With the two adds here the list is twice, late, the clearing handler, late; the second late
    // is gone before its turn.
    event += IntDelegate([&](int) { event.Clear(); });
    event += late;
    event(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"twice", "late"}));
    EXPECT_TRUE(event.IsEmpty());
}

// Kept outside Subscriber because the test reads it after the component has been destroyed.
std::vector<int> subscriberSeen;

class Subscriber : public engine::Behaviour {
public:
    void OnValue(int _v) { subscriberSeen.push_back(_v); }
};

// Handlers tied to an engine object stop with it: member bindings of the object, and any
// handler added with the object as its life.
class TiedEventTest : public tessel_test::EngineTest {};

TEST_F(TiedEventTest, HandlersTiedToADestroyedObjectAreSkippedAndDropped) {
    subscriberSeen.clear();
    engine::Event<int> event;
    auto* member = engine::SceneObject::Create("M")->AddComponent<Subscriber>();
    auto* owner = engine::SceneObject::Create("L");
    std::vector<int> tiedSeen, untiedSeen;
    // The first handler destroys both objects on 2; the handlers tied to them come after it.
    event += IntDelegate([&](int _v) {
        if (_v != 2) return;
        // DestroyImmediate is needed here: a deferred destroy would leave both objects alive for
        // the rest of this raise.
        engine::DestroyImmediate(member->GetSceneObject());
        engine::DestroyImmediate(owner);
    });
    // No life is passed: binding a member of an engine object ties the handler to that object.
    event.Add(member, &Subscriber::OnValue);
    event.Add(*owner, IntDelegate([&](int _v) { tiedSeen.push_back(_v); }));
    event += IntDelegate([&](int _v) { untiedSeen.push_back(_v); });
    event(1);
    EXPECT_EQ(event.Count(), 4u);
    event(2);
    event(3);
    EXPECT_EQ(subscriberSeen, std::vector<int>{1});
    EXPECT_EQ(tiedSeen, std::vector<int>{1});
    EXPECT_EQ(untiedSeen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(event.Count(), 2u) << "dead handlers are not counted";

    IntDelegate dead = IntDelegate([](int) {}).TiedTo(*engine::SceneObject::Create("Gone"));
    EXPECT_TRUE(dead.IsAlive());
    engine::DestroyImmediate(engine::SceneObject::Find("Gone"));
    EXPECT_FALSE(dead.IsAlive());
    EXPECT_THROW(dead(0), engine::PreconditionError);
    event += dead;
    EXPECT_EQ(event.Count(), 2u) << "a dead handler is not added";
}

TEST(EventTest, ConcurrentAddsAndRemovesLoseNothing) {
    engine::Event<> event;
    constexpr int threadCount = 4;
    constexpr int perThread = 200;
    // Built before the threads start, so the event is the only thing they change together. Each
    // handler is wrapped separately and has its own identity, so a removal cannot take another
    // thread's handler.
    std::vector<std::vector<engine::Delegate<void()>>> handlers(threadCount);
    for (auto& list : handlers)
        for (int i = 0; i < perThread; ++i) list.emplace_back([] {});
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            // Each thread adds its 200 handlers before it removes the 100 with even indices, so
            // each removal has a target; 4 * 100 = 400 remain.
            for (const auto& handler : handlers[t]) event += handler;
            for (int i = 0; i < perThread; i += 2) event -= handlers[t][i];
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(event.Count(), static_cast<size_t>(threadCount * perThread / 2));
}

} // namespace
