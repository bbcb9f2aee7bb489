import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { themeBootScript } from './src/core/theme/themeBoot.ts';

// The stored theme has to be on the root element before the first paint, so
// the reader runs inline in the page head instead of in the module script.
function inlineThemeBoot(): Plugin {
  return {
    name: 'skyloom-theme-boot',
    transformIndexHtml(html) {
      return html.replace('<!--theme-boot-->', `<script>${themeBootScript()}</script>`);
    },
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), inlineThemeBoot()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    cssCodeSplit: false,
    chunkSizeWarningLimit: 1500,
    rolldownOptions: {
      output: {
        // One style sheet named after the entry, as the host's file list expects.
        assetFileNames: (asset) =>
          asset.names.some((n) => n.endsWith('.css')) ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]',
      },
    },
  },
});
