/*
 * Maps C++ types to schemas and conversions at compile time. Both schema_of and convert choose by
 * the type and fall back to its describe overload, so a described record can sit inside optionals,
 * lists, maps and other records. Descriptions are light values of names and member pointers that
 * build a Schema when asked, and schema_of keeps one Schema per type. The conversions assume the
 * checked shape, so the schema's check has to come first, the order that decode follows.
 */
#pragma once
// Typed records. A C++ type describes its JSON form once, with an overload
// `describe(json::Tag<T>)` found next to the type; from that description come
// the schema that checks a value (in the reader's own sentences) and the
// conversion of a checked value into the type. A record arrives as an object
// or as the list of its members' values, in order.
//
//   struct CopyText { std::string text; };
//   constexpr auto describe(json::Tag<CopyText>) {
//       return json::record<CopyText>("CopyText", json::field("text", &CopyText::text));
//   }

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "json/schema.hpp"

namespace kova_desktop::json {

// An empty carrier of a type: describe can be overloaded on T without a T at hand.
// Argument-dependent lookup finds the overload in T's own namespace, because template arguments
// count for that lookup.
template <class T>
struct Tag {};

// An object whose members may hold any JSON value.
using JsonMap = std::map<std::string, Json, std::less<>>;

// A port number from 1 to 65535.
struct NonZeroPort {
    // A default-made port holds 0, which lies outside the accepted range; conversion relies on the
    // schema having refused 0.
    std::uint16_t value = 0;
    bool operator==(const NonZeroPort&) const = default;
};

// Declared ahead because the descriptions below call both templates, whose definitions at the end
// call the descriptions in turn.
template <class T>
SchemaRef schema_of();

// Converts a value that `schema_of<T>()` accepted.
template <class T>
T convert(const Json& value);

// ---- records ----------------------------------------------------------------

template <class Owner, class M>
struct Field {
    using Type = M;
    // A view, not a copy: the text must outlive the description, as a string literal does.
    std::string_view key;
    M Owner::*member;
    // For a member kept as JSON whose shape is checked by a schema of its own.
    SchemaRef (*checked_by)() = nullptr;

    // A checked_by function replaces the schema of M, which for a Json member would accept any
    // value.
    SchemaRef schema() const { return checked_by ? checked_by() : schema_of<M>(); }
};

template <class Owner, class M>
constexpr Field<Owner, M> field(std::string_view key, M Owner::*member) {
    return {key, member, nullptr};
}

// The member is fixed to Json here because convert copies such a member as it stands, whatever
// shape checked_by demands.
template <class Owner>
constexpr Field<Owner, Json> field(std::string_view key, Json Owner::*member, SchemaRef (*checked_by)()) {
    return {key, member, checked_by};
}

// The order of the fields is part of the accepted input: element 0 of the list form goes to the
// first field, element 1 to the second. Reordering them changes how lists are read.
template <class T, class... Fields>
struct RecordDescription {
    std::string_view name;
    std::tuple<Fields...> fields;

    std::vector<Member> members() const {
        std::vector<Member> out;
        // A fold over the comma operator runs from left to right, so the members come out in field
        // order.
        std::apply([&](const auto&... f) { (out.push_back(Member{std::string(f.key), f.schema()}), ...); }, fields);
        return out;
    }

    SchemaRef schema() const { return types::record(std::string(name), members()); }

    // Starts from a value-initialized T, which must therefore be default-constructible, and
    // overwrites the members that the value holds. A member absent from an object keeps the
    // default that T gives it. The fold raises index once per field, in field order.
    T convert(const Json& value) const {
        T out{};
        std::size_t index = 0;
        std::apply(
            [&](const auto&... f) {
                (convert_member(out, f, value, index++), ...);
            },
            fields);
        return out;
    }

private:
    template <class F>
    static void convert_member(T& out, const F& f, const Json& value, std::size_t index) {
        using M = typename F::Type;
        // In the list form each field needs an element, because at throws past the end; only the
        // object form can leave a member out.
        if (value.is_array()) {
            out.*(f.member) = json::convert<M>(value.at(index));
            return;
        }
        auto it = value.find(f.key);
        if (it != value.end()) out.*(f.member) = json::convert<M>(*it);
    }
};

template <class T, class... Fields>
constexpr RecordDescription<T, Fields...> record(std::string_view name, Fields... fields) {
    return {name, std::tuple<Fields...>(fields...)};
}

// ---- words: an enumeration written as one of its names ----------------------

template <class E, std::size_t N>
struct WordDescription {
    std::string_view name;
    std::array<std::string_view, N> words;  // in the order of E's values from 0

    SchemaRef schema() const {
        std::vector<std::string> names(words.begin(), words.end());
        return types::word(std::string(name), std::move(names));
    }

    // The position of the word is the enumerator's value: with the words a, b, c the text c
    // matches at i = 2 and becomes the enumerator of value 2. The enumerators must therefore run
    // from 0 without gaps. A word outside the list would turn into E{}, so the check has to come
    // first.
    E convert(const Json& value) const {
        const auto& text = value.get_ref<const std::string&>();
        for (std::size_t i = 0; i < N; ++i)
            if (words[i] == text) return static_cast<E>(i);
        return E{};
    }

    // An enumerator beyond the words makes at throw instead of reading past the array.
    std::string_view name_of(E value) const { return words.at(static_cast<std::size_t>(value)); }
};

template <class E, std::size_t N>
constexpr WordDescription<E, N> words(std::string_view name, const std::string_view (&names)[N]) {
    // Only the views are copied, so the names array may go away afterwards but the characters it
    // points to may not.
    WordDescription<E, N> out{name, {}};
    for (std::size_t i = 0; i < N; ++i) out.words[i] = names[i];
    return out;
}

// ---- tagged records: a std::variant of records, chosen by a tag member ------

template <class V, std::size_t N>
struct TaggedDescription {
    std::string_view name;
    std::string_view tag;
    std::array<std::string_view, N> variants;  // in the order of V's alternatives

    SchemaRef schema() const {
        std::vector<Variant> out;
        add_variants(out, std::make_index_sequence<N>());
        return types::tagged(std::string(name), std::string(tag), std::move(out));
    }

    // The tag is looked up by name, so the value must be an object holding a text under it; at and
    // get_ref throw otherwise. The chosen record receives the same whole object and picks out its
    // own members, passing over the tag.
    V convert(const Json& value) const {
        const auto& chosen = value.at(std::string(tag)).template get_ref<const std::string&>();
        return convert_from<0>(chosen, value);
    }

private:
    template <std::size_t... I>
    void add_variants(std::vector<Variant>& out, std::index_sequence<I...>) const {
        (out.push_back(Variant{std::string(variants[I]), describe(Tag<std::variant_alternative_t<I, V>>{}).members()}), ...);
    }

    // The alternatives are different types and need a constant index, so recursion takes the place
    // of a loop. For the second name, I = 0 fails to match and I = 1 builds the value. I == N ends
    // the search with a default V, reached only by an unknown tag.
    template <std::size_t I>
    V convert_from(const std::string& chosen, const Json& value) const {
        if constexpr (I == N) {
            return V{};
        } else {
            // Building by index rather than by type keeps two alternatives of the same type apart.
            if (variants[I] == chosen) return V(std::in_place_index<I>, describe(Tag<std::variant_alternative_t<I, V>>{}).convert(value));
            return convert_from<I + 1>(chosen, value);
        }
    }
};

template <class V, std::size_t N>
constexpr TaggedDescription<V, N> tagged(std::string_view name, std::string_view tag, const std::string_view (&names)[N]) {
    // With fewer names than alternatives the code would still compile, and the last alternatives
    // could not be chosen.
    static_assert(std::variant_size_v<V> == N, "one name per alternative");
    TaggedDescription<V, N> out{name, tag, {}};
    for (std::size_t i = 0; i < N; ++i) out.variants[i] = names[i];
    return out;
}

// ---- the mapping from C++ types ----------------------------------------------

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
// Matches maps with the default ordering only. JsonMap orders by std::less<> and so does not
// match; it has a branch of its own.
template <class T>
struct is_text_map : std::false_type {};
template <class T>
struct is_text_map<std::map<std::string, T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};

// The types must match exactly. The list is narrower than the arithmetic branch of convert: a
// float or a 16-bit signed integer falls through to describe and does not compile without an
// overload.
template <class T>
SchemaRef build_schema() {
    if constexpr (std::is_same_v<T, std::string>) return types::text();
    else if constexpr (std::is_same_v<T, bool>) return types::boolean();
    else if constexpr (std::is_same_v<T, std::uint8_t>) return types::small_count();
    else if constexpr (std::is_same_v<T, std::uint16_t>) return types::port();
    else if constexpr (std::is_same_v<T, NonZeroPort>) return types::nonzero_port();
    else if constexpr (std::is_same_v<T, std::uint32_t>) return types::u32();
    else if constexpr (std::is_same_v<T, std::uint64_t>) return types::u64();
    else if constexpr (std::is_same_v<T, std::int64_t>) return types::time();
    else if constexpr (std::is_same_v<T, double>) return types::number();
    else if constexpr (std::is_same_v<T, Json>) return types::any();
    else if constexpr (std::is_same_v<T, JsonMap>) return types::map();
    else if constexpr (is_optional<T>::value) return types::optional(schema_of<typename T::value_type>());
    else if constexpr (is_vector<T>::value) return types::list(schema_of<typename T::value_type>());
    else if constexpr (is_text_map<T>::value) return types::map_of(schema_of<typename T::mapped_type>());
    else return describe(Tag<T>{}).schema();
}
}  // namespace detail

template <class T>
SchemaRef schema_of() {
    // Built on the first call, which the language makes thread-safe, and shared afterwards. A
    // described type must not contain itself, even through a vector: building it would enter this
    // initialization again, which is undefined behaviour.
    static const SchemaRef schema = detail::build_schema<T>();
    return schema;
}

template <class T>
T convert(const Json& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        return value.get<std::string>();
    } else if constexpr (std::is_same_v<T, bool> || std::is_integral_v<T> || std::is_floating_point_v<T>) {
        // get casts without a range check: 300 read as std::uint8_t would become 44. The bounds in
        // the schema are what prevents that.
        return value.get<T>();
    } else if constexpr (std::is_same_v<T, NonZeroPort>) {
        return NonZeroPort{value.get<std::uint16_t>()};
    } else if constexpr (std::is_same_v<T, Json>) {
        return value;
    } else if constexpr (std::is_same_v<T, JsonMap>) {
        JsonMap out;
        for (auto it = value.begin(); it != value.end(); ++it) out.emplace(it.key(), it.value());
        return out;
    } else if constexpr (detail::is_optional<T>::value) {
        // An explicit null ends as an empty optional, just as an absent record member does through
        // its default.
        if (value.is_null()) return std::nullopt;
        return convert<typename T::value_type>(value);
    } else if constexpr (detail::is_vector<T>::value) {
        T out;
        out.reserve(value.size());
        for (const auto& element : value) out.push_back(convert<typename T::value_type>(element));
        return out;
    } else if constexpr (detail::is_text_map<T>::value) {
        T out;
        for (auto it = value.begin(); it != value.end(); ++it)
            out.emplace(it.key(), convert<typename T::mapped_type>(it.value()));
        return out;
    } else {
        return describe(Tag<T>{}).convert(value);
    }
}

// Checks, then converts: for values read outside the command road.
template <class T>
Result<T> decode(const Json& value) {
    // A failed check returns its reason before convert runs, since convert relies on the accepted
    // shape.
    if (auto checked = schema_of<T>()->check(value); !checked) return std::move(checked).error();
    return convert<T>(value);
}

}  // namespace kova_desktop::json
