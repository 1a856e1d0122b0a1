#include <QtTest>
class TestSettlement : public QObject {
    Q_OBJECT
};
QTEST_MAIN(TestSettlement)
#include "test_settlement.moc"
