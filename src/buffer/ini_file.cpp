#include "buffer/ini_file.h"

#include <cstring>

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

}  // namespace

IniFile::~IniFile()
{
    Clear();
}

void IniFile::Clear()
{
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
    m_Text.assign(text != nullptr ? text : "", text != nullptr && length > 0 ? static_cast<size_t>(length) : 0);
    ReadIniFile();
    return true;
}

bool IniFile::IsWhiteSpace() const
{
    return m_Position < m_Size && (IsBlank(m_Text[m_Position]) || IsComment(m_Text[m_Position]));
}

// Steps past the end of the current line (CR LF, LF or CR) and counts it.
void IniFile::NextLine()
{
    while (m_Position < m_Size && m_Text[m_Position] != '\r' && m_Text[m_Position] != '\n') ++m_Position;
    ++m_LineNumber;
    if (m_Position < m_Size && m_Text[m_Position] == '\r') ++m_Position;
    if (m_Position < m_Size && m_Text[m_Position] == '\n') ++m_Position;
}

void IniFile::SkipWhiteSpace()
{
    while (IsWhiteSpace()) {
        const char c = m_Text[m_Position];
        if (IsComment(c)) {
            NextLine();
            continue;
        }
        if (c == '\n') ++m_LineNumber;
        ++m_Position;
    }
}

// "[name]": the name is everything between the brackets, untrimmed. False without both.
bool IniFile::ReadSection()
{
    const size_t open = m_Text.find('[', static_cast<size_t>(m_Position));
    if (open == std::string::npos) return false;
    const size_t close = m_Text.find(']', open + 1);
    if (close == std::string::npos) return false;
    auto* section = new Section{m_pSections, nullptr, m_Text.substr(open + 1, close - open - 1)};
    m_pSections = section;
    m_Position = static_cast<int>(close) + 1;
    return true;
}

IniFile::KeyRead IniFile::ReadKey()
{
    SkipWhiteSpace();
    if (m_Position >= m_Size || m_Text[m_Position] == '[') return KeyRead::None;

    const size_t equals = m_Text.find('=', static_cast<size_t>(m_Position));
    if (equals == std::string::npos) {
        m_Position = m_Size;
        return KeyRead::None;
    }
    size_t nameEnd = equals;
    while (nameEnd > static_cast<size_t>(m_Position) &&
           (IsBlank(m_Text[nameEnd - 1]) || IsComment(m_Text[nameEnd - 1])))
        --nameEnd;
    std::string name = m_Text.substr(static_cast<size_t>(m_Position), nameEnd - static_cast<size_t>(m_Position));

    m_Position = static_cast<int>(equals) + 1;
    const int line = m_LineNumber;
    SkipWhiteSpace();
    // Nothing after the '=' on its line: the key is not stored.
    if (m_LineNumber != line) return KeyRead::Dropped;

    std::string value;
    if (m_Position < m_Size) {
        const char first = m_Text[m_Position];
        if (first == '"' || first == '\'') {
            int end = m_Position + 1;
            while (end < m_Size && m_Text[end] != first && m_Text[end] != '\r' && m_Text[end] != '\n') ++end;
            value = m_Text.substr(static_cast<size_t>(m_Position) + 1, static_cast<size_t>(end - m_Position - 1));
            m_Position = end;
            if (end < m_Size && m_Text[end] == first) {
                while (m_Position < m_Size && m_Text[m_Position] != '\r' && m_Text[m_Position] != '\n') ++m_Position;
            }
        } else {
            int end = m_Position;
            while (end < m_Size && m_Text[end] != '\r' && m_Text[end] != '\n' && !IsComment(m_Text[end])) ++end;
            int last = end;
            while (last > m_Position && (m_Text[last - 1] == ' ' || m_Text[last - 1] == '\t')) --last;
            value = m_Text.substr(static_cast<size_t>(m_Position), static_cast<size_t>(last - m_Position));
            m_Position = end;
        }
    }
    m_pSections->m_pKeys = new Key{m_pSections->m_pKeys, std::move(name), std::move(value)};
    return KeyRead::Stored;
}

void IniFile::ReadIniFile()
{
    m_Size = static_cast<int>(m_Text.size());
    m_Position = (m_Size > 2 && std::memcmp(m_Text.data(), "\xEF\xBB\xBF", 3) == 0) ? 3 : 0;
    m_LineNumber = 0;

    // Keys before the first section are not read.
    SkipWhiteSpace();
    if (ReadSection()) {
        while (m_Position < m_Size) {
            if (ReadKey() != KeyRead::None) continue;
            if (m_Position >= m_Size || m_Text[m_Position] != '[' || !ReadSection()) break;
        }
    }
    m_Text.clear();
    m_Text.shrink_to_fit();
}

IniFile::Section* IniFile::GetSection(const char* section)
{
    if (section == nullptr) return nullptr;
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
    return k != nullptr ? vx_atoi(k->m_value.c_str()) : def;
}

const char* IniFile::ReadString(const char* section, const char* key, const char* def)
{
    const Key* k = GetKey(section, key);
    return k != nullptr ? k->m_value.c_str() : def;
}
