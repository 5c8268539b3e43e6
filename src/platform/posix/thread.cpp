#include "src/platform/thread.h"

#include <cstring>
#include <memory>
#include <pthread.h>

namespace tarnwick::platform {
namespace {

struct ThreadStart {
    std::string name;
    std::function<void()> work;
};

void* thread_main(void* argument) {
    auto* start = static_cast<ThreadStart*>(argument);
    // The name helps in debuggers and process listings; the system keeps at most 15 bytes.
    ::pthread_setname_np(::pthread_self(), start->name.substr(0, 15).c_str());
    start->work();
    return nullptr;
}

// Owns thread attributes for the few lines they are needed.
class ThreadAttributes {
public:
    ThreadAttributes() : m_valid(::pthread_attr_init(&m_attributes) == 0) {}
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;
    ~ThreadAttributes() {
        if (m_valid) {
            ::pthread_attr_destroy(&m_attributes);
        }
    }
    bool valid() const { return m_valid; }
    pthread_attr_t* get() { return &m_attributes; }

private:
    pthread_attr_t m_attributes{};
    bool m_valid;
};

std::string system_error(int code) {
    // strerror may share its buffer between threads; only one thread reports here.
    std::string text = std::strerror(code);
    return text + " (os error " + std::to_string(code) + ")";
}

} // namespace

shell::Result<void> run_on_thread(std::size_t stack_size, std::string_view name,
                                  std::function<void()> work) {
    ThreadAttributes attributes;
    if (!attributes.valid()) {
        return shell::fail(system_error(ENOMEM));
    }
    if (const int error = ::pthread_attr_setstacksize(attributes.get(), stack_size); error != 0) {
        return shell::fail(system_error(error));
    }
    ThreadStart start{std::string(name), std::move(work)};
    pthread_t thread{};
    if (const int error = ::pthread_create(&thread, attributes.get(), thread_main, &start);
        error != 0) {
        return shell::fail(system_error(error));
    }
    ::pthread_join(thread, nullptr);
    return {};
}

} // namespace tarnwick::platform
