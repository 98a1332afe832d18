// An ini text parsed into sections of key/value pairs (names and values are exact byte strings).
#pragma once

#include <cstdint>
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
    // Keeps the name and parses the file (save area first, then the bundle); a file that cannot be
    // read gives an ini without sections. readNow changes nothing.
    IniFile(const char* name, bool readNow);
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
    // The value as with atof, or def when the key is missing.
    float ReadFloat(const char* section, const char* key, float def);
    // The value text, or def when the key is missing.
    const char* ReadString(const char* section, const char* key, const char* def);

    // Sets or adds the key (a null value is empty); new sections and keys go first. A name or value
    // is cut at its first line end. The section "SYSTEM_COMMAND" stores nothing: its key
    // "INI_FILE_FLUSH" with "NOW" writes the file at once. False for a null section or key name.
    bool SetKey(const char* section, const char* key, const char* value);
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* section);

    // Parses the held text, or reads the file first when none is held; false when it cannot be read.
    bool ReadIniFile();
    // The ini as text, sections and keys in list order, values in double quotes; when dirty and
    // named, the file is written first. Clears the dirty flag.
    std::string WriteIniFile();
    // The length of WriteIniFile's text.
    int CalcFileSize() const;

    // Whole-file read (save area, then bundle; a memory-manager block, or null) and write.
    static uint8_t* _sysReadIniFile(const char* name, int* length);
    static bool _sysWriteIniFile(const char* name, const char* text, int length);

    bool HasFileName() const { return m_HasFileName; }
    const std::string& FileName() const { return m_FileName; }
    bool IsDirty() const { return m_Dirty; }

    // The sections, the one read last first.
    Section* m_pSections = nullptr;

private:
    void Clear();
    void Parse();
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
    std::string m_FileName;
    bool m_HasFileName = false;
    bool m_HasText = false;
    bool m_Dirty = false;
};
