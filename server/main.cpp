// vmhygl_server: the data server. Start-up and the command channel come next; until then
// the program only reports its version.
#include <QCoreApplication>
#include <QTextStream>

#include "common/version.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream(stdout) << "vmhygl_server " << common::kVersionText << Qt::endl;
    return 0;
}
