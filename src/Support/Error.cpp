/*
 * Stores an error's texts, making m_what from the already filled m_message.
 */
#include "Support/Error.h"

namespace tavrin {

Error::Error(QString message, QString detail)
    : m_message(std::move(message))
    , m_detail(std::move(detail))
    , m_what(m_message.toUtf8())
{
}

} // namespace tavrin
