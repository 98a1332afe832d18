// The remote-debugger link: a listening server on the loopback address, the request framing and
// the command dispatch, the per-frame service, the loops that keep the link alive while the game
// is held, the event tags and the console output kept for the debugger.
#pragma once

#include <cstdint>
#include <vector>

#include "script/interp_debug.h"

class vxServer;
class vxSocket;
struct RValue;
class DbgWriter;

constexpr uint32_t kDbgMagic = 0xBE11C0DE;
constexpr int kDbgRequestHeader = 16;
// Ports tried by Init, counting up from g_DebuggerServerPort.
constexpr int kDbgPortAttempts = 5;

class DbgServer {
public:
    explicit DbgServer(bool debuggerMode);
    ~DbgServer();
    DbgServer(const DbgServer&) = delete;
    DbgServer& operator=(const DbgServer&) = delete;

    // Opens the first free port of five; false when none could be opened.
    bool Init();
    void Process();
    int GetBufferSize() const;

    vxServer* m_pServer = nullptr;
    bool m_bReady = false;
    bool m_bDebuggerMode = false;
};

extern DbgServer* g_pServer;
extern bool g_bKillDebugServer;
extern bool bDebug_GotBreakpoints;
extern bool g_bWaitForDebuggerConnect;
extern bool g_bSendDebuggerOutput;
extern int64_t g_DbgLastTickTime;

// The single-step state is the interpreter's (script/interp_debug.h).
extern bool g_DoLineSingleStep;
// Error text sent with the next paused update; owned.
extern char* g_pszDebuggerErrorMsg;

// What the bytecode interpreter supplies; each optional (without one the link answers as if no
// code ran and no breakpoint could be set).
struct DebuggerVMHooks {
    // Breakpoint instructions out of and back into the code around a service of the link.
    void (*clearBreakpointsFromMemory)() = nullptr;
    void (*writeBreakpointsToMemory)() = nullptr;
    void (*resetBreakpoints)() = nullptr;
    // A breakpoint on the instruction at offset of code entry codeIndex; false when refused.
    bool (*setBreakpoint)(int codeIndex, uint32_t offset, const uint8_t* condition, uint32_t size) = nullptr;
    void (*clearBreakpoint)(int codeIndex, uint32_t offset) = nullptr;
    // Whether offset is an instruction boundary of the code entry's bytecode.
    bool (*isInstructionBoundary)(int codeIndex, uint32_t offset) = nullptr;
    // The single-step position of the current activation: line, source text, return count.
    bool (*currentStepPosition)(int* line, const char** script, int* retCount) = nullptr;
    // Runs debugger bytecode (validated first) with the current activation's self, other and
    // locals; false on a refused block or a script error.
    bool (*runExpression)(const uint8_t* code, uint32_t size, const char* const* strings, int stringCount,
                          RValue* result) = nullptr;
    // The paused state's activation block (code handle, offset, self, other, locals, self's
    // record, call stack); false without a current activation.
    bool (*writeActivation)(std::vector<uint8_t>& out, int flags) = nullptr;
};
extern DebuggerVMHooks g_DebuggerVMHooks;

// What the game loop supplies: the restart and the platform's message pump.
struct DebuggerRunnerHooks {
    void (*restartGame)() = nullptr;
    void (*processMessages)() = nullptr;
};
extern DebuggerRunnerHooks g_DebuggerRunnerHooks;

// Start-up: creates and opens the server when the switch asked for it.
void Debug_InitRemoteInterface();
// Installs the socket hooks the networking layer calls for debugger sockets.
void DebugLink_InstallHooks();
void TickDebugger();
// Services the link while the game is held; true when a step was requested.
bool DebuggerMessageLoop();
void DebuggerRunBackgroundMessageLoop();
void DebuggerStopBackgroundMessageLoop();
void DebuggerSetConnected(bool connected);
bool DebuggerIsConnected();
void Debug_StartStopTarget(bool stop);
void Debug_DeleteALLBreakPoints();
void Debug_RestartedTarget();
void Debug_SetBreakPoint(uint64_t address, bool enable, uint32_t size, const uint8_t* bytes);
// Closes the server and forgets every link state (tests and shut-down).
void Debug_ShutdownRemoteInterface();

// One whole request (header included) from a debugger socket; the reply, when there is one, is
// written to the socket (null: handed to the reply sink).
void ProcessDebugPacket(vxSocket* socket, const uint8_t* packet, int size);
// Where replies go when the socket is null (the fuzz target and tests); null drops them.
extern void (*g_DbgReplySink)(const uint8_t* data, int size);

// Event tags.
void Debug_AddTag(int kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
int Debug_TagCount();
void Debug_FreeTags();
// Runs a break condition ({source, compiled expression}); false (and "Unable to evaluate") when
// it cannot be read or run.
bool Debug_ExecuteBreakCondition(const uint8_t* data, uint32_t size, RValue* result);

// The UDP announcement of the link to g_pszDebuggerIP:g_DebuggerIPPort: a socket of the socket
// table made only when the address is set, a datagram at most every 0.5 s from the tick, and the
// socket freed when a debugger logs in.
extern const char* g_pszDebuggerIP;
extern int g_DebuggerIPPort;
void DebuggerCreateIPSocket();
void DebuggerPingIP();
void DebuggerDestroyIPSocket();
// The announcement socket's table id, or -1.
int DebuggerIPSocket();

// Console text kept for the debugger (32 KiB, whole texts or nothing).
void Debug_BufferOutput(const char* text);
// The console's output hook: the overlay's log once it is up, and the debugger's text while
// g_bSendDebuggerOutput is set (the switch that opens the link sets it).
void Debug_ConsoleOutput(const char* text);
// The kept output as a string (then emptied), and the pending error message (then cleared).
void Debug_WriteOutput(DbgWriter& w);
void Debug_WriteErrorMessage(DbgWriter& w);
