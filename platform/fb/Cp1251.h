#pragma once
// The workspace stores text in code page 1251: conversion to and from QString.
// Characters that have no place in the code page become '?'.

#include <QByteArray>
#include <QString>

namespace zfb {

QString fromCp1251(const char* data, int size);
inline QString fromCp1251(const QByteArray& bytes) { return fromCp1251(bytes.constData(), int(bytes.size())); }
QByteArray toCp1251(const QString& text);
// Appends the encoded text to out without an intermediate allocation; returns the byte count.
int toCp1251(const QString& text, char* out, int capacity);

}  // namespace zfb
