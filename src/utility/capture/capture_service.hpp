#pragma once
// The capture job, its child process and the annotation editor sessions.

namespace kova_desktop::utility::capture {

class CaptureService {
public:
    CaptureService() = default;
};

}  // namespace kova_desktop::utility::capture
