#include "platform/print/printer_status.h"

#include <QList>

namespace print {

namespace {

constexpr char kStx = '\x02';
constexpr char kEtx = '\x03';

// The frames of an answer, without their STX and ETX.
QList<QByteArray> frames(const QByteArray& data, qsizetype* end = nullptr) {
    QList<QByteArray> out;
    qsizetype pos = 0;
    while (out.size() < 3) {
        const qsizetype stx = data.indexOf(kStx, pos);
        if (stx < 0) break;
        const qsizetype etx = data.indexOf(kEtx, stx + 1);
        if (etx < 0) break;
        out << data.mid(stx + 1, etx - stx - 1);
        pos = etx + 1;
    }
    if (end) *end = pos;
    return out;
}

bool flag(const QList<QByteArray>& fields, int index) {
    return index < fields.size() && fields[index].trimmed() == "1";
}

}  // namespace

qsizetype hostStatusLength(const QByteArray& data) {
    qsizetype end = 0;
    if (frames(data, &end).size() < 3) return 0;
    // The line end after the last frame belongs to the answer when it has arrived.
    while (end < data.size() && (data[end] == '\r' || data[end] == '\n')) ++end;
    return end;
}

std::optional<PrinterStatus> parseHostStatus(const QByteArray& answer) {
    const QList<QByteArray> f = frames(answer);
    if (f.size() < 2) return std::nullopt;
    // Frame 1: aaa,b,c,dddd,eee,f,g,h,iii,j,k,l (interface, paper out, pause, label length, formats
    // in buffer, buffer full, diagnostic mode, partial format, unused, corrupt RAM, under and over
    // temperature). Frame 2: mmm,n,o,p,... (function settings, unused, head up, ribbon out, ...).
    const QList<QByteArray> one = f[0].split(',');
    const QList<QByteArray> two = f[1].split(',');
    if (one.size() < 6 || two.size() < 4) return std::nullopt;
    PrinterStatus s;
    s.paperOut = flag(one, 1);
    s.paused = flag(one, 2);
    bool ok = false;
    s.formatsInBuffer = one[4].trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    s.bufferFull = flag(one, 5);
    s.corruptRam = flag(one, 9);
    s.underTemperature = flag(one, 10);
    s.overTemperature = flag(one, 11);
    s.headOpen = flag(two, 2);
    s.ribbonOut = flag(two, 3);
    return s;
}

QByteArray formatHostStatus(const PrinterStatus& s) {
    auto b = [](bool v) { return v ? '1' : '0'; };
    QByteArray out;
    out += kStx;
    out += "030,";
    out += b(s.paperOut);
    out += ',';
    out += b(s.paused);
    out += ",1245,";
    out += QByteArray::number(s.formatsInBuffer).rightJustified(3, '0');
    out += ',';
    out += b(s.bufferFull);
    out += ",0,0,000,";
    out += b(s.corruptRam);
    out += ',';
    out += b(s.underTemperature);
    out += ',';
    out += b(s.overTemperature);
    out += kEtx;
    out += "\r\n";
    out += kStx;
    out += "001,0,";
    out += b(s.headOpen);
    out += ',';
    out += b(s.ribbonOut);
    out += ",1,2,6,0,00000000,1,000";
    out += kEtx;
    out += "\r\n";
    out += kStx;
    out += "1234,0";
    out += kEtx;
    out += "\r\n";
    return out;
}

}  // namespace print
