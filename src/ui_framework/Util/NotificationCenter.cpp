/*
 * Delivers a named notification to the handlers registered under that name, on the main thread.
 * Registration stores each handler in a std::any beside its observer, and a post unwraps it by
 * exact type to decide how to call it. The names being posted are kept on a stack, used to refuse
 * changes to an observer list while it is iterated and to tell when the outermost post of a name
 * has ended. At that point the observers queued in ObserversToRemove are dropped and an emptied
 * name is erased.
 */
#include "ui_framework/Util/NotificationCenter.h"

#include <algorithm>

#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"

namespace Kiln_UIFramework::Runtime::Util {

namespace {

// The handler's type name in the "useless parameter" error.
constexpr std::string_view NO_PARAMS_HANDLER_TYPE_NAME = "NotificationHandlerNoParams";

// Covers an empty std::any and an empty std::function, whose call would throw
// std::bad_function_call. A value of another type returns false, so CallObservers passes over it
// without the error log.
bool IsAbsentHandler(const std::any& _handler) {
    if (!_handler.has_value()) return true;
    if (auto* h = std::any_cast<NotificationCenter::NotificationHandler>(&_handler)) return !*h;
    if (auto* h = std::any_cast<NotificationCenter::NotificationHandlerNoParams>(&_handler)) return !*h;
    return false;
}

std::string UselessParameterText(std::string_view _notification) {
    std::string text = "Handler '";
    text += NO_PARAMS_HANDLER_TYPE_NAME;
    text += "' receive useless paramter.";
    text += " notification:";
    text += _notification;
    return text;
}

} // namespace

NotificationCenter* NotificationCenter::INSTANCE = nullptr;

NotificationCenter::Observer::Observer(const engine::Object* _object) {
    if (!_object) return;
    // The observer shares ownership of the anchor, so the anchor's address cannot be reused while
    // this observer exists, and comparing addresses stays reliable after the object is destroyed.
    anchor = _object->GetAnchor();
    identity = anchor.get();
}

bool NotificationCenter::Observer::IsAbsent() const {
    if (!identity) return true;
    // A plain pointer has no anchor, so the end of its object cannot be noticed here and its owner
    // must remove it in time.
    return anchor && anchor->Target == nullptr;
}

NotificationCenter& NotificationCenter::GetNotificationCenter() {
    engine::RequireMainThread("NotificationCenter::GetNotificationCenter");
    // Never deleted: observers may still call into it during static destruction.
    if (!INSTANCE) INSTANCE = new NotificationCenter();
    return *INSTANCE;
}

void NotificationCenter::AddObserver(const Observer& _observer, std::string_view _notification,
                                     NotificationHandlerNoParams _handler) {
    // The std::any holds exactly a NotificationHandlerNoParams, the type CallObservers asks for. A
    // bare lambda given straight to AddObserverFunc would be stored under its own type and
    // skipped.
    AddObserverFunc(_observer, _notification, std::move(_handler));
}

void NotificationCenter::AddObserver(const Observer& _observer, std::string_view _notification,
                                     NotificationHandler _handler) {
    AddObserverFunc(_observer, _notification, std::move(_handler));
}

void NotificationCenter::AddObserver(const Observer&, std::string_view, NotificationHandlerTwoStrings) {
    engine::RequireMainThread("NotificationCenter::AddObserver");
    throw engine::NotImplementedError();
}

void NotificationCenter::AddObserverFunc(const Observer& _observer, std::string_view _notification,
                                         std::any _handler) {
    engine::RequireMainThread("NotificationCenter::AddObserverFunc");
    if (_notification.empty() || _observer.IsAbsent()) {
        engine::Log::Info("Null observer specified for notification in AddObserver");
        return;
    }
    // Needed because emplace_back may reallocate the vector that CallObservers is iterating. It
    // comes before the duplicate check, so even a repeated registration throws during a post.
    RequireNotPosting("AddObserver", _notification);
    auto entry = Notifications.find(_notification);
    // This cannot leave a name without observers: a new list holds no duplicate, so the handler is
    // appended below.
    if (entry == Notifications.end()) entry = Notifications.emplace(std::string(_notification), ObserverDictionary{}).first;
    ObserverDictionary& observers = entry->second;
    const bool known = std::any_of(observers.begin(), observers.end(),
                                   [&](const auto& _pair) { return _pair.first == _observer; });
    if (!known) observers.emplace_back(_observer, std::move(_handler));
}

void NotificationCenter::RemoveObserver(const Observer& _observer, std::string_view _notification) {
    engine::RequireMainThread("NotificationCenter::RemoveObserver");
    auto entry = Notifications.find(_notification);
    if (entry == Notifications.end()) {
        engine::Log::Error("No need to remove notification not exist!!!");
        return;
    }
    RequireNotPosting("RemoveObserver", _notification);
    std::erase_if(entry->second, [&](const auto& _pair) { return _pair.first == _observer; });
    if (entry->second.empty()) Notifications.erase(entry);
}

void NotificationCenter::PostNotification(std::string_view _notification) {
    PostNotification(_notification, {});
}

void NotificationCenter::PostNotification(std::string_view _notification, const std::vector<std::any>& _args) {
    engine::RequireMainThread("NotificationCenter::PostNotification");
    auto entry = Notifications.find(_notification);
    if (entry == Notifications.end()) return;
    ObserversToRemove.clear();

    // The dictionary stays put while its handlers run: changing this name's observers from
    // a handler is refused, so the reference and the iteration remain valid.
    postingNames.emplace_back(_notification);
    {
        // Pops the name even when a handler throws; otherwise it would stay marked as posting and
        // its observers could not be changed again. The scope must close before the IsPosting test
        // below, so that a post does not count itself. If a handler of A posts A, the stack is [A,
        // A], then [A] as the inner post returns without purging, then empty as the outer one
        // purges.
        struct PostingScope {
            std::vector<std::string>& names;
            ~PostingScope() { names.pop_back(); }
        } scope{postingNames};
        CallObservers(_notification, entry->second, _args);
    }

    // A post of this name nested in another one leaves the purge to the outer post, whose
    // iteration is still running over the same observers.
    if (IsPosting(_notification)) return;
    // The iterator is still valid here: handlers may add or remove other names, but std::map keeps
    // iterators to the remaining elements.
    for (const Observer& observer : ObserversToRemove)
        std::erase_if(entry->second, [&](const auto& _pair) { return _pair.first == observer; });
    if (entry->second.empty()) Notifications.erase(entry);
}

void NotificationCenter::CallObservers(std::string_view _notification, const ObserverDictionary& _observers,
                                       const std::vector<std::any>& _args) {
    for (const auto& [observer, handler] : _observers) {
        // Checked right before each call, so an observer destroyed by an earlier handler of the
        // same post is caught. The entry stays registered and is reported again at each post until
        // it is removed.
        if (observer.IsAbsent() || IsAbsentHandler(handler)) {
            engine::Log::Error("Opps! Recive notification '" + std::string(_notification) +
                               "' ,but handler has been destroyed");
            continue;
        }
        if (auto* noParams = std::any_cast<NotificationHandlerNoParams>(&handler)) {
            (*noParams)();
            if (!_args.empty()) engine::Log::Error(UselessParameterText(_notification));
        } else if (auto* withArgs = std::any_cast<NotificationHandler>(&handler)) {
            (*withArgs)(_args);
        }
        // Any other kind of handler is skipped.
    }
}

bool NotificationCenter::IsPosting(std::string_view _notification) const {
    return std::find(postingNames.begin(), postingNames.end(), _notification) != postingNames.end();
}

void NotificationCenter::RequireNotPosting(std::string_view _api, std::string_view _notification) const {
    if (!IsPosting(_notification)) return;
    throw engine::PreconditionError("NotificationCenter::" + std::string(_api) + ": the observers of '" +
                                    std::string(_notification) +
                                    "' cannot change while it is being posted; push the observer to "
                                    "ObserversToRemove to drop it when the post ends, or change the "
                                    "observers after PostNotification returns");
}

} // namespace Kiln_UIFramework::Runtime::Util
