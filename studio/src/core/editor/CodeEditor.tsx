import { useEffect, useRef } from 'react';

interface CodeEditorProps {
  value: string;
  onChange: (value: string) => void;
  dark: boolean;
  className?: string;
}

/**
 * JavaScript editor for request scripts. CodeMirror is fetched the first time
 * an editor mounts so the first script never carries it.
 */
export function CodeEditor({ value, onChange, dark, className }: CodeEditorProps) {
  const host = useRef<HTMLDivElement>(null);
  const onChangeRef = useRef(onChange);
  const initial = useRef(value);

  useEffect(() => {
    onChangeRef.current = onChange;
  }, [onChange]);

  useEffect(() => {
    let disposed = false;
    let destroy = () => {};
    void Promise.all([import('codemirror'), import('@codemirror/lang-javascript'), import('@codemirror/view')]).then(
      ([{ basicSetup, EditorView }, { javascript }, view]) => {
        if (disposed || !host.current) return;
        const editor = new EditorView({
          doc: initial.current,
          parent: host.current,
          extensions: [
            basicSetup,
            javascript(),
            EditorView.theme({}, { dark }),
            view.EditorView.updateListener.of((update) => {
              if (update.docChanged) onChangeRef.current(update.state.doc.toString());
            }),
          ],
        });
        destroy = () => editor.destroy();
      },
    );
    return () => {
      disposed = true;
      destroy();
    };
  }, [dark]);

  return <div ref={host} className={className} data-testid="code-editor" />;
}
