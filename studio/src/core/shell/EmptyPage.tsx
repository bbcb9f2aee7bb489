/** The page of a route whose view arrives in a later version: deliberately blank. */
export function EmptyPage() {
  return <div className="h-full" data-testid="empty-page" />;
}
