/*
 * Turns the JSON arguments of a notification request into a typed options structure. parse_options
 * checks the outer shape, then has a Reader fetch each known field by its page name. A reader
 * method leaves its target alone when the field is absent, fills it when the type fits and
 * otherwise returns an error, and the first error in field order becomes the result.
 */
#include "notify/options.hpp"

#include <limits>

namespace tamo::notify {
namespace {

using json = nlohmann::json;

// Names the type as it appears in error messages. Signed and unsigned integers share one name,
// since the JSON library's distinction means nothing to the page.
std::string type_name(const json& v) {
    switch (v.type()) {
        case json::value_t::string:
            return "a string";
        case json::value_t::boolean:
            return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "an integer";
        case json::value_t::number_float:
            return "a number";
        case json::value_t::array:
            return "an array";
        case json::value_t::object:
            return "an object";
        default:
            // Reached for `options` itself being null or for a null inside a string array; a null
            // field is filtered out by find().
            return "null";
    }
}

Error arg_error(const std::string& what) {
    return Error{"invalid args `options` for command `notify`: " + what};
}

// A title of 5 gives, after the common prefix, "invalid type for `title`: an integer, expected a
// string".
Error wrong_type(const char* field, const json& v, const char* expected) {
    return arg_error("invalid type for `" + std::string(field) + "`: " + type_name(v) + ", expected " +
                     expected);
}

// Each reader returns an error text or nothing; absent and null leave the
// target untouched.
class Reader {
public:
    explicit Reader(const json& object) : object_(object) {}

    // Folds absent and null into one null pointer, so the typed readers need a single test. The
    // pointer refers into the parsed object and is valid only as long as that is.
    const json* find(const char* field) const {
        auto it = object_.find(field);
        return (it == object_.end() || it->is_null()) ? nullptr : &*it;
    }

    // An empty string counts as present and is stored, which later keeps an empty title from being
    // replaced by the product name.
    Status text(const char* field, std::optional<std::string>& out) const {
        const json* v = find(field);
        if (v == nullptr) return {};
        if (!v->is_string()) return std::unexpected(wrong_type(field, *v, "a string"));
        out = v->get<std::string>();
        return {};
    }

    Status flag(const char* field, bool& out) const {
        const json* v = find(field);
        if (v == nullptr) return {};
        if (!v->is_boolean()) return std::unexpected(wrong_type(field, *v, "a boolean"));
        out = v->get<bool>();
        return {};
    }

    Status int32(const char* field, std::optional<std::int32_t>& out) const {
        const json* v = find(field);
        if (v == nullptr) return {};
        // True for signed and unsigned integers but not for floats, so 3.0 is refused as "a
        // number" although its value is whole.
        if (v->is_number_integer()) {
            const auto n = v->get<std::int64_t>();
            // Compared in 64 bits before narrowing: 2147483647 is stored, while 2147483648 gets
            // the invalid value error instead of wrapping to a negative id.
            if (n >= std::numeric_limits<std::int32_t>::min() &&
                n <= std::numeric_limits<std::int32_t>::max()) {
                out = static_cast<std::int32_t>(n);
                return {};
            }
            return std::unexpected(arg_error("invalid value for `" + std::string(field) + "`: " + v->dump() +
                                             ", expected a 32-bit integer"));
        }
        return std::unexpected(wrong_type(field, *v, "a 32-bit integer"));
    }

    Status texts(const char* field, std::vector<std::string>& out) const {
        const json* v = find(field);
        if (v == nullptr) return {};
        if (!v->is_array()) return std::unexpected(wrong_type(field, *v, "an array of strings"));
        for (const auto& item : *v) {
            // The error names the field and the type of the offending item, so a null among the
            // strings reads "null, expected an array of strings". Items before it have already
            // been appended, which is harmless because parse_options drops the structure on an
            // error.
            if (!item.is_string()) return std::unexpected(wrong_type(field, item, "an array of strings"));
            out.push_back(item.get<std::string>());
        }
        return {};
    }

    Status list(const char* field, std::vector<json>& out) const {
        const json* v = find(field);
        if (v == nullptr) return {};
        if (!v->is_array()) return std::unexpected(wrong_type(field, *v, "an array"));
        // Elements are copied as they are, whatever their type; only the outer array is checked.
        out.assign(v->begin(), v->end());
        return {};
    }

    Status object(const char* field, std::optional<json>& out) const {
        const json* v = find(field);
        if (v == nullptr) return {};
        if (!v->is_object()) return std::unexpected(wrong_type(field, *v, "an object"));
        out = *v;
        return {};
    }

private:
    // A reference, not a copy: the arguments must outlive the Reader, as they do within
    // parse_options.
    const json& object_;
};

}  // namespace

Result<NotificationOptions> parse_options(const json& args) {
    if (!args.is_object()) return std::unexpected(arg_error("the arguments must be an object"));
    // Unlike the fields inside it, `options` is required, and null is a type error here, not an
    // absence.
    auto it = args.find("options");
    if (it == args.end()) return std::unexpected(arg_error("missing required key `options`"));
    if (!it->is_object()) return std::unexpected(wrong_type("options", *it, "an object"));

    NotificationOptions o;
    const Reader r(*it);
    // The braced list is evaluated in full, left to right, before the loop starts, so every field
    // is read even after one has failed. With both `id` and `title` wrong, the error for `id` is
    // returned.
    for (const Status& s : {
             r.int32("id", o.id),
             r.text("channelId", o.channel_id),
             r.text("title", o.title),
             r.text("body", o.body),
             r.object("schedule", o.schedule),
             r.text("largeBody", o.large_body),
             r.text("summary", o.summary),
             r.text("actionTypeId", o.action_type_id),
             r.text("group", o.group),
             r.flag("groupSummary", o.group_summary),
             r.text("sound", o.sound),
             r.texts("inboxLines", o.inbox_lines),
             r.text("icon", o.icon),
             r.text("largeIcon", o.large_icon),
             r.text("iconColor", o.icon_color),
             r.list("attachments", o.attachments),
             r.object("extra", o.extra),
             r.flag("ongoing", o.ongoing),
             r.flag("autoCancel", o.auto_cancel),
             r.flag("silent", o.silent),
         }) {
        if (!s) return std::unexpected(s.error());
    }
    return o;
}

}  // namespace tamo::notify
