#include "mail_host/mail_host.hpp"

#include "main/app.hpp"

namespace kova_desktop::mail_host {

void MailCommandQueue::post(const nlohmann::json& command) {
    if (!command.is_object()) return;
    std::lock_guard lock(mutex_);
    commands_.push_back(command);
    while (commands_.size() > kCapacity) commands_.pop_front();
}

std::vector<nlohmann::json> MailCommandQueue::take() {
    std::lock_guard lock(mutex_);
    std::vector<nlohmann::json> out(std::make_move_iterator(commands_.begin()), std::make_move_iterator(commands_.end()));
    commands_.clear();
    return out;
}

void post_mail_host_message(App& app, const nlohmann::json& command) {
    if (auto* queue = app.state<MailCommandQueue>()) queue->post(command);
}

}  // namespace kova_desktop::mail_host
