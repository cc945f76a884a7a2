#pragma once
// NotificationCenter: in-process publish/subscribe by notification name. Observers register
// one handler per name; PostNotification calls every handler of the name in registration
// order with the same argument array.
//
// Threading: main thread only (every entry point checks). No locks.
// Lifetime: the app uses the single center of GetNotificationCenter(), created on first use
// and never torn down; other instances are independent (tests).
// Ownership: the center owns copies of the handlers; it does not own observers. An engine
// object observer is watched through its liveness anchor, so a destroyed one is reported at
// post time instead of being called. Observers remove themselves before they go away.
// Re-entrancy: a handler may post, but must not add or remove observers of the notification
// being posted (refused with engine::PreconditionError); to drop observers of that name
// during the post, push them to ObserversToRemove, which is purged when the post ends.
#include <any>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/engine/Ref.h"

namespace Kiln_UIFramework::Runtime::Util {

class NotificationCenter {
public:
    using NotificationHandler = std::function<void(const std::vector<std::any>& _args)>;
    using NotificationHandlerNoParams = std::function<void()>;
    // Registration of this kind is not supported (see AddObserver).
    using NotificationHandlerTwoStrings = std::function<void(std::string, std::string)>;

    // Who observes: any object, compared by identity. Built from a plain pointer (identity =
    // address) or from an engine object or Ref (identity = its liveness anchor, so a new object
    // at a freed address is a different observer). Pass engine objects as their engine type:
    // the same object passed as const void* is a different observer.
    class Observer {
    public:
        Observer() = default;
        Observer(std::nullptr_t) {}
        Observer(const void* _object) : identity(_object) {}
        Observer(const engine::Object* _object);
        template <class T>
        Observer(const engine::Ref<T>& _ref) : identity(_ref.Identity()), anchor(_ref.AnchorPtr()) {}

        // Null, or an engine object that has been destroyed.
        bool IsAbsent() const;

        friend bool operator==(const Observer& _a, const Observer& _b) { return _a.identity == _b.identity; }

    private:
        const void* identity = nullptr;
        std::shared_ptr<engine::detail::Anchor> anchor;
    };

    // One name's observers in registration order, each with its handler (a
    // NotificationHandler, a NotificationHandlerNoParams, or anything else, which is skipped).
    using ObserverDictionary = std::vector<std::pair<Observer, std::any>>;

    // The process-wide center, created on first access.
    static NotificationCenter& GetNotificationCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    void AddObserver(const Observer& _observer, std::string_view _notification, NotificationHandlerNoParams _handler);
    void AddObserver(const Observer& _observer, std::string_view _notification, NotificationHandler _handler);
    // Registers nothing; throws engine::NotImplementedError.
    void AddObserver(const Observer& _observer, std::string_view _notification, NotificationHandlerTwoStrings _handler);

    // Registers _handler unless the name is empty or the observer absent (logged), or the
    // observer already has a handler for the name (the first one stays, silently).
    void AddObserverFunc(const Observer& _observer, std::string_view _notification, std::any _handler);

    void RemoveObserver(const Observer& _observer, std::string_view _notification);

    void PostNotification(std::string_view _notification);
    void PostNotification(std::string_view _notification, const std::vector<std::any>& _args);

    // Name -> observers; a name is present only while it has at least one observer.
    std::map<std::string, ObserverDictionary, std::less<>> Notifications;
    // Emptied when a post starts; its observers are removed from the posted name when it ends.
    std::vector<Observer> ObserversToRemove;

private:
    static void CallObservers(std::string_view _notification, const ObserverDictionary& _observers,
                              const std::vector<std::any>& _args);
    bool IsPosting(std::string_view _notification) const;
    void RequireNotPosting(std::string_view _api, std::string_view _notification) const;

    static NotificationCenter* INSTANCE;
    std::vector<std::string> postingNames;  // names whose post is running, innermost last
};

} // namespace Kiln_UIFramework::Runtime::Util
