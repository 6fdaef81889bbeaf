// A stand-in page for the shell's tests: it shows that it ran and keeps what it heard.
window.heard = [];
document.getElementById('root').textContent = 'test page';
window.__VQ_IPC__.listen('deep-link', (message) => window.heard.push(message.payload));
