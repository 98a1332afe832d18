/*
 * Parses ini text into singly linked lists of sections and keys, each new one pushed at the head
 * of its list, and turns the lists back into text. The text comes from SetText or from the named
 * file through _sysReadIniFile. Parse walks it with a position and a line counter: one section
 * header, then keys until the next '[', and so on. It drops the text once it is done. SetKey,
 * DeleteKey and DeleteSection edit the lists and set the dirty flag, which WriteIniFile checks
 * before writing the named file.
 */
#include "buffer/ini_file.h"

#include <cstdlib>
#include <cstring>

#include "buffer/load_save.h"
#include "platform/memory_manager.h"
#include "value/conversions.h"

namespace {

bool IsBlank(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool IsComment(char c)
{
    return c == '#' || c == ';';
}

// A written name or value ends at its first line end, so it cannot start a key or section of its own.
std::string OneLine(const char* text)
{
    if (text == nullptr) return {};
    // strcspn gives the length up to the first CR or LF, e.g. "a\nb" keeps only "a".
    return std::string(text, std::strcspn(text, "\r\n"));
}

}  // namespace

// A null name gives an unnamed ini, which ReadIniFile cannot read and WriteIniFile never writes.
IniFile::IniFile(const char* name, bool /*readNow*/)
    : m_FileName(name != nullptr ? name : ""), m_HasFileName(name != nullptr)
{
    ReadIniFile();
}

IniFile::~IniFile()
{
    Clear();
}

void IniFile::Clear()
{
    // Each section's keys are freed before the section itself, so both lists are emptied head
    // first.
    while (m_pSections != nullptr) {
        Section* section = m_pSections;
        m_pSections = section->m_pNext;
        while (section->m_pKeys != nullptr) {
            Key* key = section->m_pKeys;
            section->m_pKeys = key->m_pNext;
            delete key;
        }
        delete section;
    }
}

bool IniFile::SetText(const char* text)
{
    return SetText(text, text != nullptr ? static_cast<int>(std::strlen(text)) : 0);
}

bool IniFile::SetText(const char* text, int length)
{
    Clear();
    // A null text, or a length of zero or less, gives empty text, which parses to no sections.
    m_Text.assign(text != nullptr ? text : "", text != nullptr && length > 0 ? static_cast<size_t>(length) : 0);
    m_HasText = true;
    Parse();
    return true;
}

bool IniFile::IsWhiteSpace() const
{
    // Comment marks count as white space so that SkipWhiteSpace can hand them to NextLine.
    return m_Position < m_Size && (IsBlank(m_Text[m_Position]) || IsComment(m_Text[m_Position]));
}

// Steps past the end of the current line (CR LF, LF or CR) and counts it.
void IniFile::NextLine()
{
    while (m_Position < m_Size && m_Text[m_Position] != '\r' && m_Text[m_Position] != '\n') ++m_Position;
    ++m_LineNumber;
    // CR LF is taken as one line end; a lone CR or a lone LF also counts as one.
    if (m_Position < m_Size && m_Text[m_Position] == '\r') ++m_Position;
    if (m_Position < m_Size && m_Text[m_Position] == '\n') ++m_Position;
}

void IniFile::SkipWhiteSpace()
{
    while (IsWhiteSpace()) {
        const char c = m_Text[m_Position];
        if (IsComment(c)) {
            // A comment runs to its line end, and NextLine counts that line.
            NextLine();
            continue;
        }
        // Only LF is counted here, so a CR LF pair counts once and a lone CR does not count.
        if (c == '\n') ++m_LineNumber;
        ++m_Position;
    }
}

// "[name]": the name is everything between the brackets, untrimmed. False without both.
bool IniFile::ReadSection()
{
    // The search runs ahead from the current position, so any text before the next '[' is passed
    // over.
    const size_t open = m_Text.find('[', static_cast<size_t>(m_Position));
    if (open == std::string::npos) return false;
    const size_t close = m_Text.find(']', open + 1);
    if (close == std::string::npos) return false;
    // Pushed at the head, so the list starts with the section read last; e.g. [a] then [b] gives
    // b, a.
    auto* section = new Section{m_pSections, nullptr, m_Text.substr(open + 1, close - open - 1)};
    m_pSections = section;
    m_Position = static_cast<int>(close) + 1;
    return true;
}

IniFile::KeyRead IniFile::ReadKey()
{
    SkipWhiteSpace();
    // A '[' ends this section's keys; None tells Parse to try a section header there.
    if (m_Position >= m_Size || m_Text[m_Position] == '[') return KeyRead::None;

    const size_t equals = m_Text.find('=', static_cast<size_t>(m_Position));
    if (equals == std::string::npos) {
        // With no '=' left in the text no key can follow, so the position jumps to the end.
        m_Position = m_Size;
        return KeyRead::None;
    }
    size_t nameEnd = equals;
    // Blanks and comment marks just before '=' are trimmed from the name, e.g. "key \t= 1" gives
    // "key".
    while (nameEnd > static_cast<size_t>(m_Position) &&
           (IsBlank(m_Text[nameEnd - 1]) || IsComment(m_Text[nameEnd - 1])))
        --nameEnd;
    std::string name = m_Text.substr(static_cast<size_t>(m_Position), nameEnd - static_cast<size_t>(m_Position));

    m_Position = static_cast<int>(equals) + 1;
    // Kept so the check below can tell whether SkipWhiteSpace crossed a line end, including one
    // that ends a comment, e.g. "k= ;note".
    const int line = m_LineNumber;
    SkipWhiteSpace();
    // Nothing after the '=' on its line: the key is not stored.
    if (m_LineNumber != line) return KeyRead::Dropped;

    std::string value;
    if (m_Position < m_Size) {
        const char first = m_Text[m_Position];
        // A quoted value runs to the matching quote or to the line end, whichever comes first, and
        // the quotes are not kept.
        if (first == '"' || first == '\'') {
            int end = m_Position + 1;
            while (end < m_Size && m_Text[end] != first && m_Text[end] != '\r' && m_Text[end] != '\n') ++end;
            value = m_Text.substr(static_cast<size_t>(m_Position) + 1, static_cast<size_t>(end - m_Position - 1));
            m_Position = end;
            // After a closing quote the rest of the line is passed over, so anything written after
            // it is ignored.
            if (end < m_Size && m_Text[end] == first) {
                while (m_Position < m_Size && m_Text[m_Position] != '\r' && m_Text[m_Position] != '\n') ++m_Position;
            }
        } else {
            // An unquoted value stops at a line end, '#' or ';', and trailing spaces and tabs are
            // cut, e.g. "1  ; one" gives "1".
            int end = m_Position;
            while (end < m_Size && m_Text[end] != '\r' && m_Text[end] != '\n' && !IsComment(m_Text[end])) ++end;
            int last = end;
            while (last > m_Position && (m_Text[last - 1] == ' ' || m_Text[last - 1] == '\t')) --last;
            value = m_Text.substr(static_cast<size_t>(m_Position), static_cast<size_t>(last - m_Position));
            m_Position = end;
        }
    }
    // Parse calls ReadKey only after a section was read, so m_pSections is never null here and is
    // the section this key belongs to.
    m_pSections->m_pKeys = new Key{m_pSections->m_pKeys, std::move(name), std::move(value)};
    return KeyRead::Stored;
}

bool IniFile::ReadIniFile()
{
    // Held text is parsed as it is; otherwise the named file is read, from the save area first and
    // then from the bundle.
    if (!m_HasText) {
        int length = 0;
        uint8_t* data = m_HasFileName ? _sysReadIniFile(m_FileName.c_str(), &length) : nullptr;
        // An unnamed or unreadable file gives false and leaves the sections as they were.
        if (data == nullptr) return false;
        Clear();
        m_Text.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        // The bytes are copied into m_Text, so the memory-manager block can be freed at once.
        MemoryManager::Free(data);
    }
    Parse();
    return true;
}

void IniFile::Parse()
{
    m_Size = static_cast<int>(m_Text.size());
    // m_Size > 2 keeps the three-byte compare inside the text; when it matches, parsing starts
    // after those three bytes.
    m_Position = (m_Size > 2 && std::memcmp(m_Text.data(), "\xEF\xBB\xBF", 3) == 0) ? 3 : 0;
    m_LineNumber = 0;

    // Keys before the first section are not read.
    SkipWhiteSpace();
    // Without any section header, nothing is stored.
    if (ReadSection()) {
        while (m_Position < m_Size) {
            // Stored and Dropped both go on to the next key; None means a '[' or the end of the
            // text was reached.
            if (ReadKey() != KeyRead::None) continue;
            // Parsing stops at the end of the text, or when a '[' has no closing ']'.
            if (m_Position >= m_Size || m_Text[m_Position] != '[' || !ReadSection()) break;
        }
    }
    // The text is released after each parse; m_HasText false means a later ReadIniFile reads the
    // file again.
    m_Text.clear();
    m_Text.shrink_to_fit();
    m_HasText = false;
}

IniFile::Section* IniFile::GetSection(const char* section)
{
    // Names compare as exact strings, case included.
    if (section == nullptr) return nullptr;
    // The list starts with the section read or added last, so with duplicate names that one is
    // found.
    for (Section* s = m_pSections; s != nullptr; s = s->m_pNext)
        if (s->m_name == section) return s;
    return nullptr;
}

IniFile::Key* IniFile::GetKey(const char* section, const char* key)
{
    return GetKey(GetSection(section), key);
}

IniFile::Key* IniFile::GetKey(Section* section, const char* key)
{
    if (section == nullptr || key == nullptr) return nullptr;
    for (Key* k = section->m_pKeys; k != nullptr; k = k->m_pNext)
        if (k->m_name == key) return k;
    return nullptr;
}

int IniFile::ReadInt(const char* section, const char* key, int def)
{
    const Key* k = GetKey(section, key);
    // def is used only when the key is missing; an empty value is still converted.
    return k != nullptr ? vx_atoi(k->m_value.c_str()) : def;
}

const char* IniFile::ReadString(const char* section, const char* key, const char* def)
{
    const Key* k = GetKey(section, key);
    return k != nullptr ? k->m_value.c_str() : def;
}

float IniFile::ReadFloat(const char* section, const char* key, float def)
{
    const Key* k = GetKey(section, key);
    return k != nullptr ? static_cast<float>(std::atof(k->m_value.c_str())) : def;
}

bool IniFile::SetKey(const char* section, const char* key, const char* value)
{
    if (section == nullptr || key == nullptr) return false;
    // The flag is set before the SYSTEM_COMMAND check, so a command key leaves the ini dirty
    // unless a flush has just written it.
    m_Dirty = true;
    const std::string sectionName = OneLine(section);
    const std::string keyName = OneLine(key);
    if (sectionName == "SYSTEM_COMMAND") {
        // The flush writes the file only when the ini is named, and it clears the dirty flag
        // either way.
        if (keyName == "INI_FILE_FLUSH" && value != nullptr && std::strcmp(value, "NOW") == 0) WriteIniFile();
        return true;
    }
    Section* s = GetSection(sectionName.c_str());
    if (s == nullptr) {
        s = new Section{m_pSections, nullptr, sectionName};
        m_pSections = s;
    }
    Key* k = GetKey(s, keyName.c_str());
    if (k == nullptr) {
        k = new Key{s->m_pKeys, keyName, {}};
        s->m_pKeys = k;
    }
    // A null value stores empty text.
    k->m_value = OneLine(value);
    return true;
}

bool IniFile::DeleteKey(const char* section, const char* key)
{
    Section* s = GetSection(section);
    if (s == nullptr || key == nullptr) return false;
    // Walking the links lets the first match be unlinked whether or not it is the head; only that
    // one key is removed.
    for (Key** link = &s->m_pKeys; *link != nullptr; link = &(*link)->m_pNext) {
        if ((*link)->m_name != key) continue;
        Key* gone = *link;
        *link = gone->m_pNext;
        delete gone;
        // The ini becomes dirty only when a key was actually removed.
        m_Dirty = true;
        return true;
    }
    return false;
}

bool IniFile::DeleteSection(const char* section)
{
    if (section == nullptr) return false;
    // Only the first match is removed, which is the section with that name read or added last.
    for (Section** link = &m_pSections; *link != nullptr; link = &(*link)->m_pNext) {
        if ((*link)->m_name != section) continue;
        Section* gone = *link;
        *link = gone->m_pNext;
        while (gone->m_pKeys != nullptr) {
            Key* key = gone->m_pKeys;
            gone->m_pKeys = key->m_pNext;
            delete key;
        }
        delete gone;
        m_Dirty = true;
        return true;
    }
    return false;
}

int IniFile::CalcFileSize() const
{
    size_t size = 0;
    for (const Section* s = m_pSections; s != nullptr; s = s->m_pNext) {
        // A section adds '[', ']' and CR LF to its name, 4 bytes; a key adds '=', two quotes and
        // CR LF, 5 bytes; e.g. "[a]\r\n" is 1 + 4 bytes and k="v" with CR LF is 1 + 1 + 5.
        size += s->m_name.size() + 4;
        for (const Key* k = s->m_pKeys; k != nullptr; k = k->m_pNext) size += k->m_name.size() + k->m_value.size() + 5;
    }
    return static_cast<int>(size);
}

std::string IniFile::WriteIniFile()
{
    std::string text;
    text.reserve(static_cast<size_t>(CalcFileSize()));
    for (const Section* s = m_pSections; s != nullptr; s = s->m_pNext) {
        text += '[';
        text += s->m_name;
        text += "]\r\n";
        for (const Key* k = s->m_pKeys; k != nullptr; k = k->m_pNext) {
            text += k->m_name;
            text += "=\"";
            text += k->m_value;
            text += "\"\r\n";
        }
    }
    // Only a dirty ini with a name is written; the text is returned in every case.
    if (m_Dirty && m_HasFileName) _sysWriteIniFile(m_FileName.c_str(), text.data(), static_cast<int>(text.size()));
    // Cleared whether or not a file was written.
    m_Dirty = false;
    return text;
}

uint8_t* IniFile::_sysReadIniFile(const char* name, int* length)
{
    // A copy in the save area is taken before the bundle's, so values written earlier are read
    // back.
    if (LoadSave::SaveFileExists(name)) return LoadSave::ReadSaveFile(name, length);
    return LoadSave::ReadBundleFile(name, length);
}

bool IniFile::_sysWriteIniFile(const char* name, const char* text, int length)
{
    // WriteFile maps the name into the save area before writing.
    return LoadSave::WriteFile(name, text, length);
}
