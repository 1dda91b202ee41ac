/*
 * Keeps the transfers' owner, the current transfer number and a running flag under one mutex, so
 * the transfer threads and the network manager agree on which transfer is current and when none
 * runs.
 */
#include "engine/TransferControl.h"

void CTransferControl::SetOwner(const CThreadRef& owner) {
  std::lock_guard lock(m_mutex);
  m_owner = owner;
}

CThreadRef CTransferControl::GetOwner() const {
  std::lock_guard lock(m_mutex);
  return m_owner;
}

void CTransferControl::WaitIdle() {
  std::unique_lock lock(m_mutex);
  m_idle.wait(lock, [&] { return !m_running; });
}

uint64_t CTransferControl::BeginTransfer() {
  std::lock_guard lock(m_mutex);
  m_running = true;
  return ++m_number;
}

void CTransferControl::EndTransfer(uint64_t number) {
  {
    std::lock_guard lock(m_mutex);
    // An end from a transfer that a newer one has replaced leaves the running flag alone.
    if (number != m_number) return;
    m_running = false;
  }
  m_idle.notify_all();
}

bool CTransferControl::IsRunning() const {
  std::lock_guard lock(m_mutex);
  return m_running;
}

uint64_t CTransferControl::GetCurrentNumber() const {
  std::lock_guard lock(m_mutex);
  return m_number;
}

bool CTransferControl::Post(uint64_t number, SMessage message) const {
  message.m_value = number;
  std::lock_guard lock(m_mutex);
  // The number check and the post happen under one lock, so no BeginTransfer can fall between them
  // and let a stale message through.
  if (number != m_number) return false;
  return m_owner.Post(std::move(message));
}

uint64_t CTransferControl::GetNumber(const SMessage& message) {
  const auto* number = std::any_cast<uint64_t>(&message.m_value);
  return number ? *number : 0;
}
