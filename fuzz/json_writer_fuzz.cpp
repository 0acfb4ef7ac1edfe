// SPDX-License-Identifier: MIT
// The JSON writer against a model of its layout written the plain way, a
// byte at a time: the input is a program of calls (values named or not, in
// braces or not, opens and closes) with their texts, run once with the text
// kept in the buffer and once through a sink, after a first value that
// leaves the buffer nearly full, so that the values of the program meet the
// end of the room at every offset.  Both texts must be the model's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <vesk/json.h>

namespace {

// The writer's layout, written out the simplest way.
class model {
public:
    model(int indent, bool compact) : level_(indent), step_(indent), compact_(compact) {}

    void open(const char *name, char opener)
    {
        begin();
        member(name);
        out_ += opener;
        level_ += step_;
        need_comma_ = false;
    }
    void close(char closer)
    {
        if (!compact_)
            level_ -= step_;
        line_break();
        out_ += closer;
        need_comma_ = true;
    }
    void add(const char *name, const std::string &text, bool in_braces)
    {
        begin();
        need_comma_ = true;
        if (in_braces)
            out_ += compact_ ? "{" : "{ ";
        member(name);
        quote(text);
        if (in_braces)
            out_ += compact_ ? "}" : " }";
    }
    const std::string &text() const { return out_; }

private:
    void line_break()
    {
        if (compact_)
            return;
        out_ += '\n';
        out_.append(size_t(level_ > 0 ? level_ : 0), ' ');
    }
    void begin()
    {
        if (need_comma_)
            out_ += ',';
        line_break();
    }
    void member(const char *name)
    {
        if (name == nullptr)
            return;
        quote(name);
        out_ += compact_ ? ":" : ": ";
    }
    void quote(const std::string &s)
    {
        out_ += '"';
        for (const char c : s) {
            switch (c) {
            case '\b': out_ += "\\b"; break;
            case '\t': out_ += "\\t"; break;
            case '\n': out_ += "\\n"; break;
            case '\f': out_ += "\\f"; break;
            case '\r': out_ += "\\r"; break;
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            default: out_ += c; break;
            }
        }
        out_ += '"';
    }

    std::string out_;
    int level_;
    int step_;
    bool compact_;
    bool need_comma_ = false;
};

// Reads the program from the input, a byte at a time.
class reader {
public:
    reader(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
    bool empty() const { return p_ == end_; }
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    // A text of up to 255 bytes, without NUL (the writer takes C strings).
    std::string text()
    {
        const size_t len = byte();
        std::string s;
        for (size_t i = 0; i < len && p_ < end_; i++)
            s += *p_ == 0 ? 'x' : char(*p_), p_++;
        return s;
    }

private:
    const uint8_t *p_;
    const uint8_t *end_;
};

void append_text(const char *text, size_t len, void *closure)
{
    static_cast<std::string *>(closure)->append(text, len);
}

// Runs the program on a writer, with a sink or not, and on the model;
// aborts when the texts differ.
void run(const uint8_t *data, size_t size, bool with_sink)
{
    reader in(data, size);
    const int indent = in.byte() % 9;
    const bool compact = (in.byte() & 1) != 0;
    // A first value that leaves a few hundred bytes of the first buffer.
    const size_t fill = 65536 - 600 + in.byte() * 2U;
    vesk_json json;
    if (!vesk_json_init_v1(&json, indent, compact, false))
        return;
    std::string sunk;
    if (with_sink)
        vesk_json_set_sink_v1(&json, append_text, &sunk);
    model want(indent, compact);
    const std::string first(fill, 'f');
    json_value v{};
    v.type = JSON_STRING;
    v.u.string = first.c_str();
    if (!vesk_json_add_value_v1(&json, "fill", &v))
        std::abort();
    want.add("fill", first, false);

    std::vector<char> open; // the closers owed
    while (!in.empty()) {
        const uint8_t op = in.byte();
        const std::string name = in.text();
        const char *named = (op & 0x10) != 0 ? name.c_str() : nullptr;
        bool ok = true;
        switch (op % 5) {
        case 0:
        case 1: {
            const std::string text = in.text();
            v.u.string = text.c_str();
            const bool braces = op % 5 == 1;
            ok = braces ? vesk_json_add_value_in_braces_v1(&json, named, &v)
                        : vesk_json_add_value_v1(&json, named, &v);
            want.add(named, text, braces);
            break;
        }
        case 2:
            ok = vesk_json_open_object_v1(&json, named);
            want.open(named, '{');
            open.push_back('}');
            break;
        case 3:
            ok = vesk_json_open_array_v1(&json, named);
            want.open(named, '[');
            open.push_back(']');
            break;
        default:
            if (open.empty())
                break;
            ok = open.back() == '}' ? vesk_json_close_object_v1(&json)
                                    : vesk_json_close_array_v1(&json);
            want.close(open.back());
            open.pop_back();
            break;
        }
        if (!ok)
            std::abort();
    }
    vesk_json_flush_v1(&json);
    const std::string got =
        with_sink ? sunk : std::string(vesk_json_get_buf_v1(&json), vesk_json_get_len_v1(&json));
    if (got != want.text())
        std::abort();
    vesk_json_free_v1(&json);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    run(data, size, false);
    run(data, size, true);
    return 0;
}
