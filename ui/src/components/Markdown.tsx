import { Fragment, type MouseEvent, type ReactNode } from 'react';
import { type InlineNode, isHttpUrl, parseInline, parseMarkdownBlocks } from './markdownParser';
import './Markdown.css';

type OpenLink = (url: string) => void;

function renderNodes(nodes: InlineNode[], onOpenLink?: OpenLink): ReactNode {
  return nodes.map((node, index) => {
    switch (node.kind) {
      case 'text':
        return <Fragment key={index}>{node.text}</Fragment>;
      case 'break':
        return <br key={index} />;
      case 'bold':
        return <strong key={index}>{renderNodes(node.children, onOpenLink)}</strong>;
      case 'italic':
        return <em key={index}>{renderNodes(node.children, onOpenLink)}</em>;
      case 'code':
        return (
          <code key={index} className="md-code">
            {node.text}
          </code>
        );
      case 'link': {
        // The page never navigates: only http(s) targets go out, through the back end.
        const open = (event: MouseEvent) => {
          event.preventDefault();
          if (onOpenLink && isHttpUrl(node.href)) onOpenLink(node.href);
        };
        return (
          <a key={index} className="md-link" href={isHttpUrl(node.href) ? node.href : undefined} onClick={open}>
            {renderNodes(node.children, onOpenLink)}
          </a>
        );
      }
    }
  });
}

export function InlineMarkdown({ source, onOpenLink }: { source: string; onOpenLink?: OpenLink }) {
  return <>{renderNodes(parseInline(source), onOpenLink)}</>;
}

export function MarkdownView({
  source,
  onOpenLink,
  className = '',
}: {
  source: string;
  onOpenLink?: OpenLink;
  className?: string;
}) {
  const inline = (text: string) => <InlineMarkdown source={text} onOpenLink={onOpenLink} />;
  return (
    <div className={`md-view ${className}`.trim()}>
      {parseMarkdownBlocks(source).map((block, index) => {
        switch (block.kind) {
          case 'heading': {
            const Tag = `h${block.level}` as 'h1';
            return (
              <Tag key={index} className={block.level <= 2 ? 'md-heading md-heading--strong' : 'md-heading'}>
                {inline(block.text)}
              </Tag>
            );
          }
          case 'code':
            return (
              <pre key={index} className="md-pre">
                {block.text}
              </pre>
            );
          case 'unordered':
          case 'ordered': {
            const List = block.kind === 'ordered' ? 'ol' : 'ul';
            return (
              <List key={index} className={`md-list md-list--${block.kind}`}>
                {block.items.map((item, itemIndex) => (
                  <li key={itemIndex}>{inline(item)}</li>
                ))}
              </List>
            );
          }
          case 'paragraph':
            return (
              <p key={index} className="md-paragraph">
                {inline(block.text)}
              </p>
            );
        }
      })}
    </div>
  );
}
