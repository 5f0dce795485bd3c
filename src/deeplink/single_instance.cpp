#include "deeplink/single_instance.hpp"

namespace tamo::deeplink {

SingleInstance::~SingleInstance() {
    release();
}

Result<bool> SingleInstance::start(std::string_view working_directory, std::span<const std::string> args,
                                   std::string_view activation_token) {
    auto role =
        channel_->claim([this](unsigned long tag, std::string_view message) { receive(tag, message); });
    if (!role) return std::unexpected(role.error());
    switch (*role) {
        case InstanceRole::Running:
            running_ = true;
            return false;
        case InstanceRole::Separate:
            return false;
        case InstanceRole::Later:
            (void)channel_->send(kHandoverTag, encode_handover(working_directory, args, activation_token));
            return true;
    }
    return false;
}

Result<bool> SingleInstance::hand_over_if_running(std::string_view working_directory,
                                                  std::span<const std::string> args,
                                                  std::string_view activation_token) {
    auto reached = channel_->reach();
    if (!reached || !*reached) return reached;
    (void)channel_->send(kHandoverTag, encode_handover(working_directory, args, activation_token));
    return true;
}

void SingleInstance::receive(unsigned long tag, std::string_view message) {
    if (tag != kHandoverTag) return;
    const Handover h = decode_handover(message);
    if (apply_args_) apply_args_(h.args);
    if (on_handover_) on_handover_(h);
}

void SingleInstance::release() {
    if (!running_) return;
    running_ = false;
    channel_->release();
}

}  // namespace tamo::deeplink
