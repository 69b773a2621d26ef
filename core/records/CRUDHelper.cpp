/*
 * Reads and writes record fields in JSON objects: getValueForKey and putValue are the two
 * directions records use, and the sort helpers order arrays by one member, read through
 * getValueForKey.
 */
#include "core/records/CRUDHelper.h"

#include <algorithm>

namespace vantrel {

JsonField CRUDHelper::getValueForKey(std::string_view key, const Json& dictionary)
{
    if (!dictionary.is_object()) {
        return {};
    }
    const auto found = dictionary.find(key);
    return found == dictionary.end() ? JsonField() : *found;
}

void CRUDHelper::putValue(const JsonField& value, std::string_view key, Json& dictionary)
{
    // A non-object target, such as null, is replaced by an empty object, so the key can always be
    // set.
    if (!dictionary.is_object()) {
        dictionary = Json::object();
    }
    if (isPresent(value)) {
        dictionary[std::string(key)] = value;
    } else {
        // Erasing means an absent value written over an earlier one clears it.
        dictionary.erase(std::string(key));
    }
}

void CRUDHelper::putObject(const JsonField& value, std::string_view key, Json& dictionary)
{
    // Unlike putValue, an absent value never erases an existing key.
    if (isPresent(value)) {
        putValue(value, key, dictionary);
    }
}

Json CRUDHelper::sortArray(const Json& array, std::string_view field, bool ascending)
{
    if (!array.is_array()) {
        return Json::array();
    }
    std::vector<Json> elements = array.get<std::vector<Json>>();
    std::stable_sort(elements.begin(), elements.end(), [field, ascending](const Json& left, const Json& right) {
        const JsonField leftKey = getValueForKey(field, left);
        const JsonField rightKey = getValueForKey(field, right);
        // Descending swaps the operands rather than negating the result, so elements with equal
        // keys still keep their input order.
        return ascending ? leftKey < rightKey : rightKey < leftKey;
    });
    return Json(std::move(elements));
}

Json CRUDHelper::setToSortedArray(const std::vector<Json>& set, std::string_view field, bool ascending)
{
    // The collection is first copied into a JSON array, in the vector's order.
    return sortArray(Json(set), field, ascending);
}

} // namespace vantrel
