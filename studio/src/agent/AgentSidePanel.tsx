/** Right column of the root layout; the conversation panel arrives with the agent client. */
export function AgentSidePanel() {
  return null;
}
