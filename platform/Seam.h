#pragma once

// One process-wide replaceable service: the one installed, or else a quiet default.
// The program installs the real ones at start, tests install fakes; set(nullptr) goes back to
// the default. Installed and read on the main thread.
template <class T>
class Seam
{
public:
    constexpr explicit Seam(T &fallback) : m_fallback(&fallback) {}
    // A default made on first use (one that needs the application object, say).
    constexpr explicit Seam(T &(*makeFallback)()) : m_makeFallback(makeFallback) {}

    T &get() const
    {
        if (m_installed)
            return *m_installed;
        return m_fallback ? *m_fallback : m_makeFallback();
    }
    void set(T *installed) { m_installed = installed; }

private:
    T *m_fallback = nullptr;
    T &(*m_makeFallback)() = nullptr;
    T *m_installed = nullptr;
};
