#include "app/shell/Background.h"

namespace vantrel::app {

QThreadPool& backgroundThreads()
{
    // Never deleted: deleting it would wait for a prompt that may never be answered.
    static QThreadPool* const threads = new QThreadPool;
    return *threads;
}

} // namespace vantrel::app
