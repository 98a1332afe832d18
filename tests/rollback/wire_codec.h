// Runs the independent Python codec (wire_codec.py) over encoded messages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace rollbacktest {

inline std::string Hex(const uint8_t* data, int length) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < length; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

// One output line per input line: "<fields> | <hex>" or "refused".
inline std::vector<std::string> RunPythonCodec(const std::vector<std::string>& lines) {
    const auto script = std::filesystem::path(VX_TEST_SUPPORT_DIR).parent_path() / "rollback" / "wire_codec.py";
    const auto input = std::filesystem::temp_directory_path() / ("wire_codec_" + std::to_string(getpid()) + ".txt");
    {
        std::ofstream out(input);
        for (const auto& line : lines) out << line << "\n";
    }
    std::vector<std::string> result;
    const std::string command = "python3 '" + script.string() + "' < '" + input.string() + "'";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[8192];
        std::string line;
        while (fgets(buffer, sizeof(buffer), pipe)) {
            line += buffer;
            if (!line.empty() && line.back() == '\n') {
                line.pop_back();
                result.push_back(line);
                line.clear();
            }
        }
        pclose(pipe);
    }
    std::filesystem::remove(input);
    return result;
}

// Runs the Python codec over `encoded` (hex, one message each) of the given kind and checks that
// it decodes each to `fields[i]` and encodes those fields back to the same bytes.
inline void ExpectPythonAgrees(const char* kind, const std::vector<std::string>& encoded,
                               const std::vector<std::string>& fields) {
    std::vector<std::string> lines;
    for (const auto& hex : encoded) lines.push_back(std::string(kind) + " " + hex);
    const auto answers = RunPythonCodec(lines);
    ASSERT_EQ(answers.size(), encoded.size());
    for (size_t i = 0; i < encoded.size(); ++i) {
        SCOPED_TRACE(i);
        const auto bar = answers[i].find(" | ");
        ASSERT_NE(bar, std::string::npos) << answers[i];
        EXPECT_EQ(answers[i].substr(0, bar), fields[i]);
        EXPECT_EQ(answers[i].substr(bar + 3), encoded[i]);
    }
}

}  // namespace rollbacktest
