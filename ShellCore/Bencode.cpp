/*
 * Decodes one bencoded message into a flat array of nodes in a single forward pass, keeping open
 * lists and dictionaries on an explicit stack instead of recursing. parseInto loops until that
 * stack is empty. An "e" goes to close, which records the container's extent. Any other byte goes
 * to parseValue, which reads an integer or byte string whole but only the opening byte of a
 * container, and calls account to count the new value in its parent and check dictionary key
 * order. Byte strings stay views into the input, and a failure becomes an Error carrying its kind
 * and byte offset.
 */
#include "ShellCore/Bencode.h"

#include "core/base/JsonValue.h"

#include <boost/container/small_vector.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace vantrel {

namespace {

using Node = BencodeValue::Node;

bool isDigit(char byte)
{
    return byte >= '0' && byte <= '9';
}

// Turns a failure kind into the phrase used in the error message.
std::string_view describe(BencodeErrc kind)
{
    switch (kind) {
    case BencodeErrc::Truncated:
        return "the message ends inside a value";
    case BencodeErrc::UnexpectedByte:
        return "unexpected byte";
    case BencodeErrc::LeadingZero:
        return "number with a leading zero";
    case BencodeErrc::NegativeZero:
        return "negative zero";
    case BencodeErrc::EmptyInteger:
        return "integer without digits";
    case BencodeErrc::IntegerOverflow:
        return "integer beyond 64 bits";
    case BencodeErrc::LengthBeyondInput:
        return "byte string longer than the rest of the message";
    case BencodeErrc::TrailingBytes:
        return "bytes after the end of the message";
    case BencodeErrc::TooDeep:
        return "lists or dictionaries nested too deep";
    case BencodeErrc::TooManyValues:
        return "too many values";
    case BencodeErrc::KeyNotBytes:
        return "dictionary key that is not a byte string";
    case BencodeErrc::UnsortedKeys:
        return "dictionary keys out of order";
    case BencodeErrc::DuplicateKey:
        return "dictionary key given twice";
    case BencodeErrc::MissingValue:
        return "dictionary key without a value";
    }
    // Reached only for a value outside the listed enumerators.
    return "invalid bencode";
}

} // namespace

/** Decodes one message front to back without recursion; open containers are kept on an explicit stack. */
class BencodeParser {
public:
    // maxValues is capped at the 32-bit maximum because close stores a container's extent as
    // std::uint32_t, and no node index can exceed the value count.
    BencodeParser(std::string_view input, const BencodeLimits& limits)
        : m_input(input)
        , m_maxDepth(limits.maxDepth)
        , m_maxValues(std::min<std::size_t>(limits.maxValues, std::numeric_limits<std::uint32_t>::max()))
    {
    }

    // keepAlive is stored in the document before parsing, so byte-string views into a shared input
    // stay valid for as long as the document lives. On failure the nodes are dropped, and the
    // Error code is the numeric BencodeErrc.
    Result<BencodeDocument> parse(std::shared_ptr<const void> keepAlive)
    {
        BencodeDocument document;
        document.m_input = std::move(keepAlive);
        if (const std::optional<Failure> failure = parseInto(document.m_nodes)) {
            return Error {std::string(kBencodeErrorDomain),
                          static_cast<std::int64_t>(failure->kind),
                          fmt::format("Invalid relay message: {} at byte {}", describe(failure->kind), failure->offset),
                          {}};
        }
        return document;
    }

private:
    struct Failure {
        BencodeErrc kind;
        std::size_t offset;
    };

    /** A list or dictionary whose end has not been read yet. */
    struct OpenContainer {
        std::size_t node; // index of its node
        std::string_view lastKey; // dictionaries: the key read last
        bool hasKey = false; // dictionaries: whether a key was read
        bool awaitingValue = false; // dictionaries: a key was read, its value not yet
    };

    std::optional<Failure> parseInto(BencodeDocument::Nodes& nodes)
    {
        for (;;) {
            // Covers empty input (Truncated at offset 0) and input that ends while a container is
            // still open.
            if (m_position >= m_input.size()) {
                return fail(BencodeErrc::Truncated);
            }
            if (m_input[m_position] == 'e') {
                if (const std::optional<Failure> failure = close(nodes)) {
                    return failure;
                }
            } else {
                // Checked before each value is added, so nodes.size() never exceeds m_maxValues. A
                // closing "e" adds no node and is not counted.
                if (nodes.size() >= m_maxValues) {
                    return fail(BencodeErrc::TooManyValues);
                }
                if (const std::optional<Failure> failure = parseValue(nodes)) {
                    return failure;
                }
            }
            // The stack is empty either right after a scalar at the top or right after the top
            // container closes; only then is the message complete.
            if (m_open.empty()) {
                break;
            }
        }
        // For example, "i1ei2e" stops after the first integer and fails with TrailingBytes at
        // offset 3.
        if (m_position != m_input.size()) {
            return fail(BencodeErrc::TrailingBytes);
        }
        return std::nullopt;
    }

    /** Reads the value starting at the current byte: a scalar whole, a container only its opening byte. */
    std::optional<Failure> parseValue(BencodeDocument::Nodes& nodes)
    {
        const char first = m_input[m_position];
        OpenContainer* const parent = m_open.empty() ? nullptr : &m_open.back();
        // Inside a dictionary, awaitingValue alternates between key and value. Any value read
        // while no value is awaited is therefore a key.
        const bool isKey = parent && nodes[parent->node].kind == BencodeKind::Dictionary && !parent->awaitingValue;
        // Only byte strings start with a digit, so "di1ei2ee" fails with KeyNotBytes at offset 1.
        if (isKey && !isDigit(first)) {
            return fail(BencodeErrc::KeyNotBytes);
        }
        Node node;
        std::optional<Failure> failure;
        if (first == 'i') {
            failure = parseInteger(node);
        } else if (isDigit(first)) {
            failure = parseBytes(node);
        } else if (first == 'l' || first == 'd') {
            // m_open.size() is the current nesting, so with maxDepth 32 a 33rd nested container
            // fails. With maxDepth 0 even a top-level container fails.
            if (m_open.size() >= m_maxDepth) {
                return fail(BencodeErrc::TooDeep);
            }
            node.kind = first == 'l' ? BencodeKind::List : BencodeKind::Dictionary;
            // Only the opening byte is consumed; the container's children are read by later rounds
            // of parseInto.
            ++m_position;
        } else {
            return fail(BencodeErrc::UnexpectedByte);
        }
        if (failure) {
            return failure;
        }
        if (parent) {
            // Must run before push_back: a key that is out of order stops the parse before it is
            // stored.
            if (const std::optional<Failure> orderFailure = account(*parent, nodes[parent->node], node, isKey)) {
                return orderFailure;
            }
        }
        nodes.push_back(node);
        if (node.kind == BencodeKind::List || node.kind == BencodeKind::Dictionary) {
            // Its index is recorded so that close can later compute its extent and account can
            // update its count.
            m_open.push_back(OpenContainer {nodes.size() - 1, {}, false, false});
        }
        return std::nullopt;
    }

    /** Counts a new value in its container; a dictionary key must come after the key before it. */
    std::optional<Failure> account(OpenContainer& parent, Node& parentNode, const Node& node, bool isKey)
    {
        // For lists, number counts the elements; for dictionaries, it counts keys only, one per
        // pair.
        if (parentNode.kind == BencodeKind::List) {
            ++parentNode.number;
            return std::nullopt;
        }
        if (!isKey) {
            parent.awaitingValue = false;
            return std::nullopt;
        }
        // A byte-string node keeps its length in number, so the key is rebuilt from there.
        const std::string_view key(node.bytes, static_cast<std::size_t>(node.number));
        // Keys compare by bytes and must strictly rise. The failure points at the key's length
        // prefix: in "d1:b1:x1:a1:ye" the key "a" fails with UnsortedKeys at offset 7.
        if (parent.hasKey && key <= parent.lastKey) {
            return Failure {key == parent.lastKey ? BencodeErrc::DuplicateKey : BencodeErrc::UnsortedKeys, m_keyOffset};
        }
        parent.lastKey = key;
        parent.hasKey = true;
        parent.awaitingValue = true;
        ++parentNode.number;
        return std::nullopt;
    }

    /** Reads the "e" that ends the innermost open container. */
    std::optional<Failure> close(BencodeDocument::Nodes& nodes)
    {
        // An "e" with nothing open can only be the first byte of the input, as in "e".
        if (m_open.empty()) {
            return fail(BencodeErrc::UnexpectedByte);
        }
        const OpenContainer& container = m_open.back();
        // "d1:ae" fails with MissingValue at offset 4.
        if (container.awaitingValue) {
            return fail(BencodeErrc::MissingValue);
        }
        // The extent counts the container's own node plus every node after it, which are all its
        // descendants: "li1ei2ee" gives the list an extent of 3.
        nodes[container.node].extent = static_cast<std::uint32_t>(nodes.size() - container.node);
        m_open.pop_back();
        ++m_position;
        return std::nullopt;
    }

    /** Reads "i" [ "-" ] digits "e" in canonical form. */
    std::optional<Failure> parseInteger(Node& node)
    {
        ++m_position; // the "i"
        const bool negative = m_position < m_input.size() && m_input[m_position] == '-';
        if (negative) {
            ++m_position;
        }
        if (m_position >= m_input.size()) {
            return fail(BencodeErrc::Truncated);
        }
        if (!isDigit(m_input[m_position])) {
            // "ie" and "i-e" fail with EmptyInteger, while "ix" fails with UnexpectedByte.
            return fail(m_input[m_position] == 'e' ? BencodeErrc::EmptyInteger : BencodeErrc::UnexpectedByte);
        }
        // "i0e" passes, "i-0e" fails with NegativeZero and "i03e" fails with LeadingZero.
        if (m_input[m_position] == '0') {
            if (negative) {
                return fail(BencodeErrc::NegativeZero);
            }
            if (m_position + 1 < m_input.size() && isDigit(m_input[m_position + 1])) {
                return fail(BencodeErrc::LeadingZero);
            }
        }
        // Accumulated as a negative number so that the lowest 64-bit value is reachable without overflow.
        constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
        std::int64_t value = 0;
        for (; m_position < m_input.size() && isDigit(m_input[m_position]); ++m_position) {
            const int digit = m_input[m_position] - '0';
            // Truncating division makes this exact. For digit 8, the bound is -922337203685477580,
            // so that value still reaches the lowest value. For digit 9, the bound is
            // -922337203685477579, so the same value overflows.
            if (value < (kLowest + digit) / 10) {
                return fail(BencodeErrc::IntegerOverflow);
            }
            value = value * 10 - digit;
        }
        // "i9223372036854775808e" reaches the lowest value while accumulating, but that value has
        // no positive counterpart.
        if (!negative && value == kLowest) {
            return fail(BencodeErrc::IntegerOverflow);
        }
        if (m_position >= m_input.size()) {
            return fail(BencodeErrc::Truncated);
        }
        if (m_input[m_position] != 'e') {
            return fail(BencodeErrc::UnexpectedByte);
        }
        ++m_position;
        node.kind = BencodeKind::Integer;
        // Positive numbers are negated back; this cannot overflow, because the lowest value was
        // refused above.
        node.number = negative ? value : -value;
        return std::nullopt;
    }

    /** Reads length ":" bytes; the length is checked against the input before anything else happens. */
    std::optional<Failure> parseBytes(Node& node)
    {
        // Recorded first, so that length errors and key-order errors point at the start of the
        // string, not at where reading stopped.
        m_keyOffset = m_position;
        // "03:abc" fails with LeadingZero, while "0:" is the valid empty string.
        if (m_input[m_position] == '0' && m_position + 1 < m_input.size() && isDigit(m_input[m_position + 1])) {
            return fail(BencodeErrc::LeadingZero);
        }
        std::size_t length = 0;
        for (; m_position < m_input.size() && isDigit(m_input[m_position]); ++m_position) {
            length = length * 10 + static_cast<std::size_t>(m_input[m_position] - '0');
            if (length > m_input.size()) { // also keeps the next step from overflowing
                return Failure {BencodeErrc::LengthBeyondInput, m_keyOffset};
            }
        }
        if (m_position >= m_input.size()) {
            return fail(BencodeErrc::Truncated);
        }
        if (m_input[m_position] != ':') {
            return fail(BencodeErrc::UnexpectedByte);
        }
        ++m_position;
        // "5:abc" leaves 3 bytes after the colon, so it fails with LengthBeyondInput at offset 0.
        if (length > m_input.size() - m_position) {
            return Failure {BencodeErrc::LengthBeyondInput, m_keyOffset};
        }
        node.kind = BencodeKind::Bytes;
        // The node points into the input; nothing is copied.
        node.bytes = m_input.data() + m_position;
        node.number = static_cast<std::int64_t>(length);
        m_position += length;
        return std::nullopt;
    }

    Failure fail(BencodeErrc kind) const { return Failure {kind, m_position}; }

    const std::string_view m_input; // not owned: the message being decoded
    const std::size_t m_maxDepth;
    const std::size_t m_maxValues;
    std::size_t m_position = 0;
    std::size_t m_keyOffset = 0; // where the byte string read last starts
    boost::container::small_vector<OpenContainer, 8> m_open; // innermost last; at most m_maxDepth long
};

// Both the domain and the code must match; a code from another domain is never taken for this
// kind.
bool isBencodeError(const Error& error, BencodeErrc kind)
{
    return error.domain == kBencodeErrorDomain && error.code == static_cast<std::int64_t>(kind);
}

Result<BencodeDocument> decodeBencode(std::string_view input, const BencodeLimits& limits)
{
    // No owner is kept, so the caller's input must outlive the document.
    return BencodeParser(input, limits).parse(nullptr);
}

Result<BencodeDocument> decodeBencode(std::shared_ptr<const std::string> input, const BencodeLimits& limits)
{
    // A null pointer decodes as empty input and fails with Truncated at offset 0.
    const std::string_view text = input ? std::string_view(*input) : std::string_view();
    // The view was taken before the pointer is moved. Moving the shared_ptr leaves the string
    // where it is, so the view stays valid.
    return BencodeParser(text, limits).parse(std::move(input));
}

std::string encodeBencode(BencodeValue value)
{
    std::string out;
    BencodeWriter(out).value(value);
    return out;
}

std::optional<std::int64_t> incomingInteger(BencodeValue value)
{
    // A byte string goes through parseLeadingInteger; any other value takes value.integer().
    if (const std::optional<std::string_view> text = value.bytes()) {
        return parseLeadingInteger(*text);
    }
    return value.integer();
}

std::string pingText(BencodeValue value)
{
    // The checks run in order: integer first, then byte string, and only then the bencoded form.
    if (const std::optional<std::int64_t> number = value.integer()) {
        return std::to_string(*number);
    }
    if (const std::optional<std::string_view> text = value.bytes()) {
        return std::string(*text);
    }
    return encodeBencode(value);
}

} // namespace vantrel
