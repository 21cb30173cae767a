/*
 * Builds one message from a problem's position and reason, skipping position parts that are zero
 * or empty.
 */
#include "core/problem.h"

namespace rainseries {

std::string Problem::text() const {
    std::string where;
    if (line > 0) where = "line " + std::to_string(line);
    if (value > 0) where += (where.empty() ? "" : ", ") + std::string("value ") + std::to_string(value);
    if (!key.empty()) where += (where.empty() ? "" : ", ") + std::string("key '") + key + "'";
    return where.empty() ? reason : where + ": " + reason;
}

std::string Problem::textWithFile() const {
    return file.empty() ? text() : file + ": " + text();
}

}  // namespace rainseries
