#pragma once
// A home page template with every element the controller drives (the other pages stay bare),
// shared by the page tests and the fault tests that drive the sign-in.
namespace tessel_test {

inline constexpr const char* kHomeTemplate = R"({"format": "tessel-template", "version": 1, "root": {"name": "HomePage",
  "rectTransform": {"anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 1, "y": 1}},
  "components": [{"type": "CanvasGroup"}, {"type": "HomePageController", "fields": {"AnimateDuration": 0.2}},
    {"type": "HomePagePresenter", "fields": {"Elements": "Elements", "InfoView": "InfoView", "ScanEffect": "Scan",
      "WebCamAuthorization": "Camera", "NetworkingNotReachableToast": "Toast", "ErrorPage": "Error",
      "ARExperiencesWindow": "Window", "RecommendWindow": "Recommend", "RecommendTitleText": "Recommend/Title"}}],
  "children": [
    {"name": "Elements", "active": false, "rectTransform": {}}, {"name": "InfoView", "active": false, "rectTransform": {}},
    {"name": "Scan", "rectTransform": {}}, {"name": "Camera", "active": false, "rectTransform": {}},
    {"name": "Toast", "active": false, "rectTransform": {}}, {"name": "Error", "active": false, "rectTransform": {}},
    {"name": "Window", "active": false, "rectTransform": {"sizeDelta": {"x": 1080, "y": 400}, "anchoredPosition": {"x": 0, "y": -400}}},
    {"name": "Recommend", "active": false, "rectTransform": {"sizeDelta": {"x": 900, "y": 300}},
     "children": [{"name": "Title", "rectTransform": {}, "components": [{"type": "Text"}]}]}]}})";

} // namespace tessel_test
