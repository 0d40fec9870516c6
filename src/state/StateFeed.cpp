/*
 * Keeps the reader that snapshot() calls afresh each time, caching nothing.
 */
#include "state/StateFeed.h"

StateFeed::StateFeed(Read read, QObject* parent) : QObject(parent), m_read(std::move(read)) {}

#include "moc_StateFeed.cpp"
