/*
 * Writes the "EXTN" chunk as nested reference tables. A table of packages comes first, and each
 * package points on to a table of files, each file with its own table of functions, and to a table
 * of options. Each table entry is fixed up to its record as that record starts, so records follow
 * their table in the order given. Option values are stored base64-encoded.
 */
#include "extension_writer.h"

namespace vxdf {

namespace {

// Standard base64 with '=' padding, three input bytes to four characters; bytes past the end read
// as 0, so 5 bytes give 8 characters, the last one '='.
std::string Base64(const std::string& text)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < text.size(); i += 3) {
        const auto byte = [&](size_t k) { return k < text.size() ? static_cast<uint32_t>(static_cast<unsigned char>(text[k])) : 0u; };
        const uint32_t n = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < text.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < text.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

// A count and a table of references to records written after it, each pointed at by `point(i)`.
template <typename Item, typename WriteItem>
void List(Writer& w, Chunk& c, const std::vector<Item>& items, WriteItem write)
{
    RefTable table(w, c, items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        table.PointHere(i);
        write(items[i]);
    }
}

}  // namespace

Chunk& WriteExtensions(Writer& w, const std::vector<std::optional<ExtensionPackageRecord>>& packages)
{
    Chunk& c = w.Add("EXTN");
    RefTable table(w, c, packages.size());
    for (size_t i = 0; i < packages.size(); ++i) {
        // An absent package skips PointHere, so its entry keeps the zero the table was filled
        // with.
        if (!packages[i]) continue;
        const ExtensionPackageRecord& p = *packages[i];
        table.PointHere(i);
        TextOrNull(c, p.folder);
        TextOrNull(c, p.name);
        TextOrNull(c, p.version);
        TextOrNull(c, p.className);
        // Two reference words, one for the file list and one for the option list, reserved now and
        // each fixed below to where its list begins.
        const Label filesAt = c.Here();
        c.U32(0);
        const Label optionsAt = c.Here();
        c.U32(0);
        w.FixOffset(filesAt, c.Here());
        List(w, c, p.files, [&](const ExtensionFileRecord& f) {
            TextOrNull(c, f.fileName);
            TextOrNull(c, f.finalFunction);
            TextOrNull(c, f.initFunction);
            c.S32(f.kind);
            List(w, c, f.functions, [&](const ExtensionFunctionRecord& fn) {
                TextOrNull(c, fn.name);
                c.S32(fn.id).S32(fn.kind).S32(fn.returnType);
                TextOrNull(c, fn.externalName);
                c.S32(static_cast<int32_t>(fn.argTypes.size()));
                for (int32_t t : fn.argTypes) c.S32(t);
            });
        });
        w.FixOffset(optionsAt, c.Here());
        List(w, c, p.options, [&](const ExtensionOptionRecord& o) {
            TextOrNull(c, o.name);
            TextOrNull(c, Base64(o.value));
            c.S32(o.kind);
        });
    }
    return c;
}

}  // namespace vxdf
