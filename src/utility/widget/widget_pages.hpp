#pragma once
// Widget pages registered for the kova-widget scheme, each served once.

namespace kova_desktop::utility::widget {

class WidgetPages {
public:
    WidgetPages() = default;
};

}  // namespace kova_desktop::utility::widget
