#pragma once
// A full disk for a scope: files of the process may grow only to `bytes`
// (RLIMIT_FSIZE), and a write past it fails half done with EFBIG instead of
// a signal. The limit before comes back at the end of the scope.
//   kv::test::FileSizeLimit full(256);
#include <csignal>
#include <sys/resource.h>

namespace kv::test {

class [[nodiscard]] FileSizeLimit
{
public:
    explicit FileSizeLimit(long long bytes)
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit l = m_old;
        l.rlim_cur = rlim_t(bytes);
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old{};
    void (*m_signal)(int) = SIG_DFL;
};

} // namespace kv::test
