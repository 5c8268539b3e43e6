// The window contract against the headless test double, at 100 % and at 150 %: the shell's own
// tests rely on it behaving as the real backends do.

#include "shell/headless/window.h"
#include "tests/shell/contract/window_contract.h"

namespace shell::contract {
namespace {

class HeadlessMaker final : public WindowMaker {
public:
    explicit HeadlessMaker(double scale) { m_display.scale_factor = scale; }

    Result<std::unique_ptr<WindowBackend>> create(const WindowDescription& description,
                                                  WindowCallbacks callbacks) override {
        if (!m_backend) {
            auto opened = m_display.factory()("org.example.ContractTest");
            if (!opened) {
                return std::unexpected(opened.error());
            }
            m_backend = std::move(*opened);
        }
        return m_backend->create_window(description, std::move(callbacks));
    }

    // The double answers every request at once: the condition holds now or never.
    bool pump_until(const std::function<bool()>& condition, std::chrono::milliseconds) override {
        return condition();
    }

    double scale() const override { return m_display.scale_factor; }

    // There is no system apart from the double itself.
    bool has_own_system() const override { return false; }
    std::optional<bool> system_draws_frame(const WindowBackend&,
                                           const WindowDescription&) override {
        return std::nullopt;
    }

    std::optional<std::pair<PhysicalPosition, PhysicalSize>>
    system_geometry(const WindowBackend&, const WindowDescription&) override {
        return std::nullopt;
    }
    bool system_has_window(const WindowDescription&) override { return false; }

    void system_asks_to_close(const WindowBackend&, const WindowDescription& description) override {
        m_display.window(description.label)->system_close();
    }

private:
    headless::Display m_display;
    std::unique_ptr<Backend> m_backend;
};

INSTANTIATE_TEST_SUITE_P(
    Headless, WindowContract,
    ::testing::Values(
        ContractBackend{"At100Percent", [] { return std::make_unique<HeadlessMaker>(1.0); }},
        ContractBackend{"At150Percent", [] { return std::make_unique<HeadlessMaker>(1.5); }}),
    ContractBackend::name_of);

} // namespace
} // namespace shell::contract
