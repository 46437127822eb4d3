// The Linux platform's lifetime: KivoPlatform, which the program's entry holds.
#pragma once

// The platform of this process, from the entry function to its end: the display
// and the toolkit's application object. False, with a message on standard error,
// when no display can be opened. At its end, what Kivo put on the clipboard is
// handed to a running clipboard manager.
class KivoPlatform {
public:
    KivoPlatform(int& argc, char** argv);
    ~KivoPlatform();
    KivoPlatform(const KivoPlatform&) = delete;
    KivoPlatform& operator=(const KivoPlatform&) = delete;
    explicit operator bool() const { return m_application != nullptr; }
    // Whether the window goes to the X display (QT_QPA_PLATFORM unset, or naming X11 or
    // Wayland), not to another platform of Qt's that it names (offscreen, for tests).
    static bool OnDisplay();

private:
    void* m_application = nullptr;
};
