// Where the runner's lower floors reach the remote-debugger link, which stands above them: each
// call is optional and installed at start-up when the link is built in.
#pragma once

struct DebuggerHooks {
    // Start-up: opens the link when it was asked for.
    void (*init)() = nullptr;
    // Once per frame.
    void (*tick)() = nullptr;
    // Around a modal message box: the link is served on a thread of its own meanwhile.
    void (*modalBegin)() = nullptr;
    void (*modalEnd)() = nullptr;
    // An event tag for the debugger (kind 1 messages, 2 game flow, 4 graphics).
    void (*addTag)(int kind, const char* text) = nullptr;
    // The game restarted: a restart the debugger asked for writes its breakpoints back.
    void (*restarted)() = nullptr;
};
extern DebuggerHooks g_DebuggerHooks;

// "-remotedebug": the runner opens the remote-debugger link at start-up.
extern bool g_bRemoteDebugSwitch;
// "-remotedebugannounce PORT": with the link open, it is announced by UDP datagrams to that port of
// the loopback address until a debugger logs in (0: no announcement).
extern int g_DebuggerAnnouncePort;
