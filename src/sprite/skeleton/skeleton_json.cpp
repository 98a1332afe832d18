/*
 * Turns a skeleton's JSON text into spSkeletonData: readSkeletonData parses the text with json-c,
 * then a Reader fills the data section by section in a fixed order, because later sections look up
 * names defined by earlier ones. Each failed check calls Fail, which throws ReadError.
 * readSkeletonData catches it, deletes the partly built data and leaves the message in the
 * reader's error text. The small helpers treat an absent key as a default or as null but reject a
 * present value of the wrong type. Attachments are made through an atlas attachment loader that
 * the Reader creates and disposes.
 */
#include <json-c/json.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include "sprite/skeleton/runtime.h"

namespace {

// Thrown inside the reader only; readSkeletonData turns it into the reader's error text.
struct ReadError {
    // The whole message, already prefixed with where the fault was found, such as `bone "arm": "x"
    // is not a number`.
    std::string text;
};

// Callers write `if (bad) Fail(...)` and go on as if the check passed, which relies on Fail never
// returning.
[[noreturn]] void Fail(const std::string& text) { throw ReadError{text}; }

// Null when the key is absent. The returned object belongs to o and is not released here.
json_object* Field(json_object* o, const char* key)
{
    json_object* v = nullptr;
    return json_object_object_get_ex(o, key, &v) ? v : nullptr;
}

// Accepts JSON ints and doubles alike and gives `fallback` only when the key is absent. Non-finite
// values and values beyond ±1e9 fail: -5 reads as -5.0f, while 2e9 fails. That bound also keeps
// later casts to int in range.
float Number(json_object* o, const char* key, float fallback, const std::string& where)
{
    json_object* v = Field(o, key);
    if (v == nullptr) return fallback;
    if (!json_object_is_type(v, json_type_double) && !json_object_is_type(v, json_type_int))
        Fail(where + ": \"" + key + "\" is not a number");
    const double d = json_object_get_double(v);
    if (!std::isfinite(d) || std::fabs(d) > 1e9) Fail(where + ": \"" + key + "\" is out of range");
    return static_cast<float>(d);
}

// An absent key and an empty string both come back as "", so callers cannot tell them apart. A
// bone with `"parent": ""` is treated as having no parent.
std::string Text(json_object* o, const char* key, const std::string& where, bool required = false)
{
    json_object* v = Field(o, key);
    if (v == nullptr) {
        if (required) Fail(where + ": \"" + key + "\" is missing");
        return "";
    }
    if (!json_object_is_type(v, json_type_string)) Fail(where + ": \"" + key + "\" is not a string");
    return json_object_get_string(v);
}

// Absent gives null without error, and callers test for null to skip optional sections. Present
// with another type fails.
json_object* Typed(json_object* o, const char* key, json_type type, const std::string& where)
{
    json_object* v = Field(o, key);
    if (v != nullptr && !json_object_is_type(v, type))
        Fail(where + ": \"" + key + "\" has the wrong type");
    return v;
}

// Length and digits are checked first, so std::stoi only ever sees two valid hex digits. Example:
// "ff8000" without alpha gives r = 255/255 = 1, g = 128/255 ≈ 0.502, b = 0, and alpha 1.
spColor ParseColor(const std::string& hex, bool withAlpha, const std::string& where)
{
    const size_t digits = withAlpha ? 8 : 6;
    if (hex.size() != digits || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        Fail(where + ": colour \"" + hex + "\" is not " + std::to_string(digits) + " hex digits");
    auto channel = [&](size_t i) { return static_cast<float>(std::stoi(hex.substr(2 * i, 2), nullptr, 16)) / 255.0f; };
    return spColor{channel(0), channel(1), channel(2), withAlpha ? channel(3) : 1.0f};
}

// Applies Number's rules to each element. An empty array gives an empty vector.
std::vector<float> Floats(json_object* array, const std::string& where)
{
    std::vector<float> out;
    const size_t n = json_object_array_length(array);
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        json_object* v = json_object_array_get_idx(array, i);
        if (!json_object_is_type(v, json_type_double) && !json_object_is_type(v, json_type_int))
            Fail(where + ": a list holds something other than numbers");
        const double d = json_object_get_double(v);
        if (!std::isfinite(d) || std::fabs(d) > 1e9) Fail(where + ": a number is out of range");
        out.push_back(static_cast<float>(d));
    }
    return out;
}

// Writes straight into data_ as it goes, so after a throw data_ is half filled and the caller must
// discard it. The destructor disposes the loader even when Read throws, because the temporary
// Reader is destroyed during unwinding.
class Reader {
public:
    Reader(spAtlas* atlas, spSkeletonData* data) : loader_(spAtlasAttachmentLoader_create(atlas)), data_(data) {}
    ~Reader() { spAttachmentLoader_dispose(loader_); }

    // Bones come first and are required. Slots need bones and skins need slots. The setup check
    // needs every skin, and animations need bones, slots, skin attachments and events. Every
    // section other than bones may be absent.
    void Read(json_object* root)
    {
        if (!json_object_is_type(root, json_type_object)) Fail("the skeleton is not a JSON object");
        ReadBones(Typed(root, "bones", json_type_array, "skeleton"));
        ReadSlots(Typed(root, "slots", json_type_array, "skeleton"));
        ReadSkins(Typed(root, "skins", json_type_array, "skeleton"));
        CheckSetupAttachments();
        ReadEvents(Typed(root, "events", json_type_object, "skeleton"));
        if (json_object* anims = Typed(root, "animations", json_type_object, "skeleton")) {
            json_object_object_foreach(anims, name, anim) ReadAnimation(name, anim);
        }
    }

private:
    void ReadBones(json_object* bones)
    {
        // A bone's index is its position in the array, and timelines and slots refer to bones
        // through that index.
        if (bones == nullptr || json_object_array_length(bones) == 0) Fail("the skeleton has no bones");
        for (size_t i = 0; i < json_object_array_length(bones); ++i) {
            json_object* o = json_object_array_get_idx(bones, i);
            if (!json_object_is_type(o, json_type_object)) Fail("a bone is not an object");
            auto b = std::make_unique<spBoneData>();
            b->index = static_cast<int>(i);
            b->name = Text(o, "name", "bone", true);
            const std::string where = "bone \"" + b->name + "\"";
            // The duplicate test works because findBone only searches bones already pushed, which
            // are the earlier array entries.
            if (spSkeletonData_findBone(data_, b->name.c_str()) != nullptr) Fail(where + " is named twice");
            const std::string parent = Text(o, "parent", where);
            if (!parent.empty()) {
                // Parents come first, which also rules out cycles.
                b->parent = spSkeletonData_findBone(data_, parent.c_str());
                if (b->parent == nullptr) Fail(where + ": parent \"" + parent + "\" is not an earlier bone");
            } else if (i != 0) {
                // Only index 0 may lack a parent, so the skeleton has exactly one root, and it is
                // bone 0.
                Fail(where + " has no parent; only the first bone is the root");
            }
            // Absent values default to 0, except scaleX and scaleY, which default to 1.
            b->length = Number(o, "length", 0, where);
            b->x = Number(o, "x", 0, where);
            b->y = Number(o, "y", 0, where);
            b->rotation = Number(o, "rotation", 0, where);
            b->scaleX = Number(o, "scaleX", 1, where);
            b->scaleY = Number(o, "scaleY", 1, where);
            data_->bones.push_back(std::move(b));
        }
    }

    void ReadSlots(json_object* slots)
    {
        // A missing slot list leaves the skeleton with no slots.
        if (slots == nullptr) return;
        for (size_t i = 0; i < json_object_array_length(slots); ++i) {
            json_object* o = json_object_array_get_idx(slots, i);
            if (!json_object_is_type(o, json_type_object)) Fail("a slot is not an object");
            auto s = std::make_unique<spSlotData>();
            s->index = static_cast<int>(i);
            s->name = Text(o, "name", "slot", true);
            const std::string where = "slot \"" + s->name + "\"";
            if (spSkeletonData_findSlot(data_, s->name.c_str()) != nullptr) Fail(where + " is named twice");
            const std::string bone = Text(o, "bone", where, true);
            s->boneData = spSkeletonData_findBone(data_, bone.c_str());
            if (s->boneData == nullptr) Fail(where + ": unknown bone \"" + bone + "\"");
            // "color" needs 8 hex digits including alpha. "dark" needs 6 and is the only thing
            // that sets hasDarkColor.
            if (Field(o, "color") != nullptr) s->color = ParseColor(Text(o, "color", where), true, where);
            if (Field(o, "dark") != nullptr) {
                s->darkColor = ParseColor(Text(o, "dark", where), false, where);
                s->hasDarkColor = true;
            }
            // An empty name means the slot shows nothing at setup. A non-empty name is checked
            // against the skins by CheckSetupAttachments.
            s->attachmentName = Text(o, "attachment", where);
            const float blend = Number(o, "blend", 0, where);
            // Compared as a float, so 1.5 fails instead of being truncated to 1.
            if (blend != 0 && blend != 1 && blend != 2 && blend != 3) Fail(where + ": blend mode is not 0 to 3");
            s->blendMode = static_cast<int>(blend);
            data_->slots.push_back(std::move(s));
        }
    }

    // Fails instead of returning null, so callers may use the result directly.
    spSlotData* SlotNamed(const std::string& name, const std::string& where)
    {
        spSlotData* s = spSkeletonData_findSlot(data_, name.c_str());
        if (s == nullptr) Fail(where + ": unknown slot \"" + name + "\"");
        return s;
    }

    // worldVerticesLength counts floats, not vertices: 4 vertices give 8.
    void ReadVertices(spVertexAttachment* a, json_object* o, const std::string& where)
    {
        json_object* v = Typed(o, "vertices", json_type_array, where);
        if (v == nullptr) Fail(where + ": \"vertices\" is missing");
        a->vertices = Floats(v, where);
        if (a->vertices.size() % 2 != 0) Fail(where + ": an odd number of vertex coordinates");
        // Triangles store indices as unsigned short, which reaches vertex 65535 at most, so 65536
        // vertices (131072 floats) is the limit.
        if (a->vertices.size() > 65536 * 2) Fail(where + ": too many vertices");
        a->worldVerticesLength = static_cast<int>(a->vertices.size());
    }

    spAttachment* ReadAttachment(const std::string& name, json_object* o, const std::string& where)
    {
        if (!json_object_is_type(o, json_type_object)) Fail(where + " is not an object");
        // An absent type means region. A present but empty type fails as unknown.
        const std::string type = Field(o, "type") != nullptr ? Text(o, "type", where) : "region";
        static const std::pair<const char*, spAttachmentType> kTypes[] = {{"region", SP_ATTACHMENT_REGION},
                                                                          {"mesh", SP_ATTACHMENT_MESH},
                                                                          {"boundingbox", SP_ATTACHMENT_BOUNDING_BOX},
                                                                          {"clipping", SP_ATTACHMENT_CLIPPING}};
        const auto kind = std::find_if(std::begin(kTypes), std::end(kTypes), [&](auto& t) { return type == t.first; });
        if (kind == std::end(kTypes)) Fail(where + ": unknown attachment type \"" + type + "\"");
        const std::string path = Text(o, "path", where);
        // The loader's error text supplies the message when it makes nothing.
        spAttachment* made = spAttachmentLoader_createAttachment(loader_, kind->second, name.c_str(), path.c_str());
        if (made == nullptr) Fail(where + ": " + loader_->error);
        // The attachment goes into data_ before its fields are read, so it stays in data_ even
        // when a later check on this entry fails.
        data_->attachments.emplace_back(made);
        if (auto* r = dynamic_cast<spRegionAttachment*>(made)) {
            r->x = Number(o, "x", 0, where);
            r->y = Number(o, "y", 0, where);
            r->scaleX = Number(o, "scaleX", 1, where);
            r->scaleY = Number(o, "scaleY", 1, where);
            r->rotation = Number(o, "rotation", 0, where);
            // Width and height default to the atlas region's original size. updateOffset runs only
            // after every transform field is set.
            r->width = Number(o, "width", static_cast<float>(r->region->originalWidth), where);
            r->height = Number(o, "height", static_cast<float>(r->region->originalHeight), where);
            if (Field(o, "color") != nullptr) r->color = ParseColor(Text(o, "color", where), true, where);
            spRegionAttachment_updateOffset(r);
        } else if (auto* m = dynamic_cast<spMeshAttachment*>(made)) {
            ReadVertices(m, o, where);
            json_object* uvs = Typed(o, "uvs", json_type_array, where);
            json_object* tris = Typed(o, "triangles", json_type_array, where);
            if (uvs == nullptr || tris == nullptr) Fail(where + ": a mesh needs \"uvs\" and \"triangles\"");
            m->regionUVs = Floats(uvs, where);
            // One u,v pair per vertex, so the uvs list must be exactly as long as vertices.
            if (m->regionUVs.size() != m->vertices.size()) Fail(where + ": \"uvs\" and \"vertices\" differ in length");
            const std::vector<float> t = Floats(tris, where);
            if (t.size() % 3 != 0) Fail(where + ": \"triangles\" is not a list of triples");
            // Example: 8 vertex floats give a count of 4, so index 3 passes while 4, -1 and 1.5
            // fail. That keeps the cast to unsigned short in range.
            const float count = static_cast<float>(m->vertices.size() / 2);
            for (float i : t) {
                if (i < 0 || i >= count || i != std::floor(i)) Fail(where + ": a triangle names a missing vertex");
                m->triangles.push_back(static_cast<unsigned short>(i));
            }
            if (Field(o, "color") != nullptr) m->color = ParseColor(Text(o, "color", where), true, where);
            // Runs only after regionUVs is filled.
            spMeshAttachment_updateUVs(m);
        } else {
            // Bounding boxes and clippings carry only vertices. A clipping's optional end slot
            // must be a known slot.
            ReadVertices(static_cast<spVertexAttachment*>(made), o, where);
            if (auto* c = dynamic_cast<spClippingAttachment*>(made)) {
                const std::string end = Text(o, "end", where);
                if (!end.empty()) c->endSlot = SlotNamed(end, where);
            }
        }
        return made;
    }

    // The skin named "default" also becomes defaultSkin. Each skin joins data_ before its
    // attachments are read.
    void ReadSkins(json_object* skins)
    {
        if (skins == nullptr) return;
        for (size_t i = 0; i < json_object_array_length(skins); ++i) {
            json_object* o = json_object_array_get_idx(skins, i);
            if (!json_object_is_type(o, json_type_object)) Fail("a skin is not an object");
            const std::string name = Text(o, "name", "skin", true);
            if (spSkeletonData_findSkin(data_, name.c_str()) != nullptr) Fail("skin \"" + name + "\" is named twice");
            spSkin* skin = spSkin_create(name.c_str());
            data_->skins.emplace_back(skin);
            if (name == "default") data_->defaultSkin = skin;
            json_object* bySlot = Typed(o, "attachments", json_type_object, "skin \"" + name + "\"");
            if (bySlot == nullptr) continue;
            json_object_object_foreach(bySlot, slotName, entries)
            {
                const std::string where = "skin \"" + name + "\" slot \"" + slotName + "\"";
                // The slot is looked up before its entries' type is checked, so an unknown slot is
                // reported first.
                spSlotData* slot = SlotNamed(slotName, "skin \"" + name + "\"");
                if (!json_object_is_type(entries, json_type_object)) Fail(where + " is not an object");
                json_object_object_foreach(entries, attachmentName, a)
                {
                    // Each attachment is filed under the slot's index and its own name in this
                    // skin.
                    spSkin_setAttachment(skin, slot->index, attachmentName,
                                         ReadAttachment(attachmentName, a, where + " attachment \"" + attachmentName + "\""));
                }
            }
        }
    }

    // Searches every skin, not only the default one, for an attachment of that name in that slot.
    bool AnySkinHas(int slotIndex, const std::string& name) const
    {
        for (const auto& skin : data_->skins)
            if (spSkin_getAttachment(skin.get(), slotIndex, name.c_str()) != nullptr) return true;
        return false;
    }

    // Runs after all skins are read, since a slot's setup attachment may sit in any skin.
    void CheckSetupAttachments() const
    {
        for (const auto& s : data_->slots)
            if (!s->attachmentName.empty() && !AnySkinHas(s->index, s->attachmentName))
                Fail("slot \"" + s->name + "\": no skin has attachment \"" + s->attachmentName + "\"");
    }

    void ReadEvents(json_object* events)
    {
        if (events == nullptr) return;
        json_object_object_foreach(events, name, o)
        {
            const std::string where = std::string("event \"") + name + "\"";
            if (!json_object_is_type(o, json_type_object)) Fail(where + " is not an object");
            auto e = std::make_unique<spEventData>();
            e->name = name;
            // "int" is read as a float and truncated: 2.7 becomes 2. The ±1e9 bound keeps the
            // value within int range.
            e->intValue = static_cast<int>(Number(o, "int", 0, where));
            e->floatValue = Number(o, "float", 0, where);
            e->stringValue = Text(o, "string", where);
            data_->events.push_back(std::move(e));
        }
    }

    // Reads the keys of one timeline; each key's values through `values`.
    template <class F>
    void ReadKeys(spTimeline& t, json_object* keys, const std::string& where, spAnimation& anim, F values)
    {
        // Times must start at 0 or later and never decrease, though equal times pass. 0, 0.5, 0.5
        // is accepted, while 0.5 followed by 0.25 fails.
        if (!json_object_is_type(keys, json_type_array)) Fail(where + " is not a list of keys");
        float last = 0;
        for (size_t i = 0; i < json_object_array_length(keys); ++i) {
            json_object* k = json_object_array_get_idx(keys, i);
            if (!json_object_is_type(k, json_type_object)) Fail(where + ": a key is not an object");
            const float time = Number(k, "time", 0, where);
            if (time < 0 || time < last) Fail(where + ": key times go backwards");
            last = time;
            t.times.push_back(time);
            // An absent or empty curve is linear. Only "stepped" and "linear" are accepted.
            const std::string curve = Text(k, "curve", where);
            if (!curve.empty() && curve != "stepped" && curve != "linear") Fail(where + ": unknown curve \"" + curve + "\"");
            t.curves.push_back(curve == "stepped" ? SP_CURVE_STEPPED : SP_CURVE_LINEAR);
            // Runs after the time is pushed, so an event key can read its time from
            // t.times.back().
            values(k);
            // The animation's duration is the latest key time across all its timelines. Keys only
            // at 0 give a duration of 0.
            anim.duration = std::max(anim.duration, time);
        }
        // An empty key list adds no timeline.
        if (!t.times.empty()) anim.timelines.push_back(std::move(t));
    }

    void ReadAnimation(const char* name, json_object* o)
    {
        const std::string where = std::string("animation \"") + name + "\"";
        if (!json_object_is_type(o, json_type_object)) Fail(where + " is not an object");
        // anim is moved into data_ only once every timeline has been read, so a throw frees it
        // with the unique_ptr.
        auto anim = std::make_unique<spAnimation>();
        anim->name = name;
        if (json_object* bones = Typed(o, "bones", json_type_object, where)) {
            json_object_object_foreach(bones, boneName, timelines)
            {
                spBoneData* bone = spSkeletonData_findBone(data_, boneName);
                if (bone == nullptr) Fail(where + ": unknown bone \"" + boneName + "\"");
                if (!json_object_is_type(timelines, json_type_object)) Fail(where + ": bone timelines are not an object");
                json_object_object_foreach(timelines, kind, keys)
                {
                    const std::string w = where + " bone \"" + boneName + "\" " + kind;
                    spTimeline t;
                    // Bone timelines refer to bones through their index, not their name.
                    t.index = bone->index;
                    if (std::strcmp(kind, "rotate") == 0) {
                        t.type = SP_TIMELINE_ROTATE;
                        // The lambda captures t by reference and appends to the same timeline
                        // ReadKeys fills: one float per rotate key.
                        ReadKeys(t, keys, w, *anim, [&](json_object* k) { t.values.push_back(Number(k, "angle", 0, w)); });
                    } else if (std::strcmp(kind, "translate") == 0 || std::strcmp(kind, "scale") == 0) {
                        // Only "translate" and "scale" reach this branch, so the first letter
                        // tells them apart. Scale keys default to 1 and translate keys to 0, two
                        // floats per key.
                        const float base = kind[0] == 's' ? 1.0f : 0.0f;
                        t.type = kind[0] == 's' ? SP_TIMELINE_SCALE : SP_TIMELINE_TRANSLATE;
                        ReadKeys(t, keys, w, *anim, [&](json_object* k) {
                            t.values.push_back(Number(k, "x", base, w));
                            t.values.push_back(Number(k, "y", base, w));
                        });
                    } else {
                        Fail(w + ": unknown bone timeline");
                    }
                }
            }
        }
        if (json_object* slots = Typed(o, "slots", json_type_object, where)) {
            json_object_object_foreach(slots, slotName, timelines)
            {
                spSlotData* slot = SlotNamed(slotName, where);
                if (!json_object_is_type(timelines, json_type_object)) Fail(where + ": slot timelines are not an object");
                json_object_object_foreach(timelines, kind, keys)
                {
                    const std::string w = where + " slot \"" + slotName + "\" " + kind;
                    spTimeline t;
                    t.index = slot->index;
                    if (std::strcmp(kind, "attachment") == 0) {
                        t.type = SP_TIMELINE_ATTACHMENT;
                        ReadKeys(t, keys, w, *anim, [&](json_object* k) {
                            std::string shown = Text(k, "name", w);
                            // An empty name keys the slot to show nothing. Any other name must
                            // exist for this slot in some skin.
                            if (!shown.empty() && !AnySkinHas(slot->index, shown))
                                Fail(w + ": unknown attachment \"" + shown + "\"");
                            t.names.push_back(std::move(shown));
                        });
                    } else if (std::strcmp(kind, "color") == 0) {
                        t.type = SP_TIMELINE_COLOR;
                        ReadKeys(t, keys, w, *anim, [&](json_object* k) {
                            // Colour is required on each key and adds four floats, r g b a.
                            const spColor c = ParseColor(Text(k, "color", w, true), true, w);
                            t.values.insert(t.values.end(), {c.r, c.g, c.b, c.a});
                        });
                    } else {
                        Fail(w + ": unknown slot timeline");
                    }
                }
            }
        }
        // All event keys form one timeline with no bone or slot index.
        if (json_object* events = Typed(o, "events", json_type_array, where)) {
            spTimeline t;
            t.type = SP_TIMELINE_EVENT;
            const std::string w = where + " events";
            ReadKeys(t, events, w, *anim, [&](json_object* k) {
                const std::string eventName = Text(k, "name", w, true);
                const spEventData* d = spSkeletonData_findEvent(data_, eventName.c_str());
                if (d == nullptr) Fail(w + ": unknown event \"" + eventName + "\"");
                spEvent e;
                e.data = d;
                e.time = t.times.back();
                // Each key's values override the event's defaults. The string overrides only when
                // the key has one, even an empty one, and hasString records that.
                e.intValue = static_cast<int>(Number(k, "int", static_cast<float>(d->intValue), w));
                e.floatValue = Number(k, "float", d->floatValue, w);
                e.hasString = Field(k, "string") != nullptr;
                e.stringValue = e.hasString ? Text(k, "string", w) : d->stringValue;
                t.events.push_back(std::move(e));
            });
        }
        data_->animations.push_back(std::move(anim));
    }

    spAttachmentLoader* loader_;
    spSkeletonData* data_;
};

}  // namespace

spSkeletonJson* spSkeletonJson_create(spAtlas* atlas)
{
    // Creates no data. The atlas pointer is kept for each later read.
    auto* json = new spSkeletonJson;
    json->atlas = atlas;
    return json;
}

void spSkeletonJson_dispose(spSkeletonJson* json) { delete json; }

spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* json, const char* text)
{
    // Cleared on every read, so the error text describes only the latest call. A null result
    // always comes with a message.
    json->error.clear();
    if (text == nullptr) {
        json->error = "no skeleton text";
        return nullptr;
    }
    json_tokener* tok = json_tokener_new();
    // A truncated text such as `{"bones":[` is caught by the error code check below, not by a null
    // root alone.
    json_object* root = json_tokener_parse_ex(tok, text, static_cast<int>(std::strlen(text)));
    const json_tokener_error err = json_tokener_get_error(tok);
    json_tokener_free(tok);
    if (root == nullptr || err != json_tokener_success) {
        json->error = std::string("Invalid JSON: ") + json_tokener_error_desc(err);
        json_object_put(root);
        return nullptr;
    }
    // On success the caller receives this data. On ReadError it is deleted and null is returned
    // with the message.
    auto* data = new spSkeletonData;
    try {
        Reader(json->atlas, data).Read(root);
    } catch (const ReadError& e) {
        json->error = e.text;
        delete data;
        data = nullptr;
    }
    // The parsed tree is released whether reading succeeded or failed.
    json_object_put(root);
    return data;
}
