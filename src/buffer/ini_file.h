// An ini text parsed into sections of key/value pairs (names and values are exact byte strings).
#pragma once

#include <string>

class IniFile {
public:
    struct Key {
        Key* m_pNext;
        std::string m_name;
        std::string m_value;
    };
    struct Section {
        Section* m_pNext;
        Key* m_pKeys;  // the key read last first
        std::string m_name;
    };

    IniFile() = default;
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Parses a copy of the text (read up to its terminator). Always true.
    bool SetText(const char* text);
    // Parses length bytes of text.
    bool SetText(const char* text, int length);

    // With duplicate names, the one read last.
    Section* GetSection(const char* section);
    Key* GetKey(const char* section, const char* key);
    // The key of that section itself (sections may share a name).
    static Key* GetKey(Section* section, const char* key);
    // The value as with atoi, or def when the key is missing.
    int ReadInt(const char* section, const char* key, int def);
    // The value text, or def when the key is missing.
    const char* ReadString(const char* section, const char* key, const char* def);

    // The sections, the one read last first.
    Section* m_pSections = nullptr;

private:
    void Clear();
    void ReadIniFile();
    bool IsWhiteSpace() const;
    void SkipWhiteSpace();
    void NextLine();
    bool ReadSection();
    enum class KeyRead { None, Dropped, Stored };
    KeyRead ReadKey();

    int m_Size = 0;
    int m_Position = 0;
    std::string m_Text;  // held only while parsing
    int m_LineNumber = 0;
};
