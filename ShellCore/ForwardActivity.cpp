#include "ShellCore/ForwardActivity.h"

namespace vantrel {

void ForwardActivity::noteError(std::string text)
{
    const std::lock_guard lock(m_errorMutex);
    m_lastError = ForwardErrorNote{std::move(text), std::chrono::system_clock::now()};
}

std::optional<ForwardErrorNote> ForwardActivity::lastError() const
{
    const std::lock_guard lock(m_errorMutex);
    return m_lastError;
}

} // namespace vantrel
