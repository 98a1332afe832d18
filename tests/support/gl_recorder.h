// Records every call the graphics layer makes through the GL table, and forwards it to the real
// entry, so that tests can count what reached the driver.
#pragma once

#include <algorithm>
#include <type_traits>
#include <vector>

#include "gfx/gl_api.h"

namespace testsupport {

struct GLCall {
    VXGLFunction function;
    std::vector<double> args;  // arithmetic arguments; pointers as 0
};

class GLRecorder {
public:
    GLRecorder()
    {
        saved_ = gl;
#define VX_GL_REAL(name) Real()[VXGL_##name] = reinterpret_cast<void*>(gl.name);
        VX_GL_FUNCTIONS(VX_GL_REAL)
#undef VX_GL_REAL
#define VX_GL_RECORD(name) gl.name = &Recorded<VXGL_##name, decltype(gl.name)>::Call;
        VX_GL_FUNCTIONS(VX_GL_RECORD)
#undef VX_GL_RECORD
        Active() = this;
    }
    ~GLRecorder()
    {
        gl = saved_;
        Active() = nullptr;
    }
    GLRecorder(const GLRecorder&) = delete;
    GLRecorder& operator=(const GLRecorder&) = delete;

    void Clear() { calls.clear(); }
    int Count(VXGLFunction f) const
    {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const GLCall& c) { return c.function == f; }));
    }
    // Calls of f whose first argument is first.
    int Count(VXGLFunction f, double first) const
    {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const GLCall& c) {
            return c.function == f && !c.args.empty() && c.args[0] == first;
        }));
    }
    // The last call of f, or null.
    const GLCall* Last(VXGLFunction f) const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->function == f) return &*it;
        return nullptr;
    }
    // Calls other than the error queries.
    int CountExceptErrors() const
    {
        return static_cast<int>(calls.size()) - Count(VXGL_GetError);
    }

    std::vector<GLCall> calls;

private:
    template <class T>
    static double ToDouble(T value)
    {
        if constexpr (std::is_arithmetic_v<T>) return static_cast<double>(value);
        else return 0.0;
    }

    template <int I, class F>
    struct Recorded;
    template <int I, class R, class... A>
    struct Recorded<I, R (*)(A...)> {
        static R Call(A... a)
        {
            if (GLRecorder* r = Active()) r->calls.push_back({static_cast<VXGLFunction>(I), {ToDouble(a)...}});
            return reinterpret_cast<R (*)(A...)>(Real()[I])(a...);
        }
    };

    static GLRecorder*& Active()
    {
        static GLRecorder* active = nullptr;
        return active;
    }
    static void** Real()
    {
        static void* real[VXGL_COUNT];
        return real;
    }

    VXGLApi saved_;
};

}  // namespace testsupport
