/*
 * Keeps a text in step with the selected locale by subscribing while enabled and calling Refresh
 * on each change. OnEnable and OnDisable must stay a matching pair, since the event is given this
 * object as its receiver.
 */
#include "platform/ui/LocalizedText.h"

#include "platform/engine/SceneObject.h"
#include "platform/localization/LocalizationSystem.h"

namespace ui {

void LocalizedText::DescribeType(engine::TypeBuilder<LocalizedText>& _type) {
    _type.Field("Key", &LocalizedText::Key).Field("Target", &LocalizedText::Target);
}

void LocalizedText::OnEnable() {
    auto& texts = localization::LocalizationSystem::Current();
    texts.SelectedLocaleChanged.Add(this, &LocalizedText::OnLocaleChanged);
    // The callback may run after this object was destroyed or disabled, so it holds a Ref and
    // checks for both.
    engine::Ref<LocalizedText> me(this);
    texts.WhenInitialized([me] {
        if (LocalizedText* text = me.Get(); text && text->IsActiveAndEnabled()) text->Refresh();
    });
}

void LocalizedText::OnDisable() {
    // During shutdown the engine or the localization system may already be gone; then there is
    // nothing to unsubscribe from.
    engine::Engine* current = engine::Engine::TryCurrent();
    if (auto* texts = current ? current->FindSubsystem<localization::LocalizationSystem>() : nullptr)
        texts->SelectedLocaleChanged.Remove(this, &LocalizedText::OnLocaleChanged);
}

void LocalizedText::OnLocaleChanged(const localization::Locale&) { Refresh(); }

void LocalizedText::Refresh() {
    Text* target = Target.Get();
    if (!target) target = GetSceneObject()->GetComponent<Text>();
    if (!target) return;
    if (auto value = localization::LocalizationSystem::Current().GetString(Key)) target->SetText(std::move(*value));
}

} // namespace ui
