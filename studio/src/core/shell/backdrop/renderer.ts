import { drawingSize, lcg, pulse } from './lcg';

const POINT_COUNT = 260;
const DOME_CENTER_Y = -0.6;
const DOME_RADIUS = 0.62;
const POINTER_X = 0.18;
const POINTER_Y = 0.108;
const POINTER_SMOOTHING = 0.05;
const SPIN_PER_SECOND = 0.02;

const QUAD_VS = `attribute vec2 a;varying vec2 v;void main(){v=a;gl_Position=vec4(a,0.,1.);}`;

const DOME_FS = `precision highp float;
varying vec2 v;
uniform vec2 res;uniform float time;uniform vec2 turn;uniform float pulse;uniform float exposure;uniform sampler2D matcap;
float hash(vec3 p){p=fract(p*0.3183099+.1);p*=17.0;return fract(p.x*p.y*p.z*(p.x+p.y+p.z));}
float noise(vec3 x){vec3 i=floor(x);vec3 f=fract(x);f=f*f*(3.0-2.0*f);
return mix(mix(mix(hash(i),hash(i+vec3(1,0,0)),f.x),mix(hash(i+vec3(0,1,0)),hash(i+vec3(1,1,0)),f.x),f.y),
mix(mix(hash(i+vec3(0,0,1)),hash(i+vec3(1,0,1)),f.x),mix(hash(i+vec3(0,1,1)),hash(i+vec3(1,1,1)),f.x),f.y),f.z);}
float fbm(vec3 p){float s=0.;float a=.5;for(int k=0;k<4;k++){s+=a*noise(p);p*=2.03;a*=.5;}return s;}
mat3 rotY(float a){float c=cos(a),s=sin(a);return mat3(c,0.,-s,0.,1.,0.,s,0.,c);}
mat3 rotX(float a){float c=cos(a),s=sin(a);return mat3(1.,0.,0.,0.,c,s,0.,-s,c);}
void main(){
  vec2 p=vec2(v.x*res.x/res.y,v.y)*0.5;
  vec2 d=p-vec2(0.,${DOME_CENTER_Y.toFixed(3)});
  float r=${DOME_RADIUS.toFixed(3)};
  float q=dot(d,d)/(r*r);
  if(q>1.0){gl_FragColor=vec4(0.);return;}
  vec3 n=vec3(d/r,sqrt(1.0-q));
  vec3 w=rotX(turn.y)*rotY(turn.x)*n;
  float stir=fbm(w*2.6+vec3(0.,time*0.05,time*0.03))-0.5;
  n=normalize(n+vec3(stir*0.35,stir*0.25,0.));
  vec3 col=texture2D(matcap,n.xy*0.5+0.5).rgb;
  col*=exposure*(1.0+0.06*pulse);
  float edge=smoothstep(1.0,0.9,q);
  gl_FragColor=vec4(col*edge,edge);
}`;

const POINT_VS = `attribute vec4 seed;uniform float time;uniform float aspect;uniform float pulse;varying float glow;
void main(){
  float y=fract(seed.y+time*(0.004+seed.z*0.01));
  float x=seed.x+0.02*sin(time*0.3+seed.w*6.2831);
  gl_Position=vec4((x*2.0-1.0),(y*2.0-1.0),0.,1.);
  glow=(0.35+0.65*seed.w)*(0.8+0.2*pulse)*smoothstep(0.,0.15,y)*smoothstep(1.,0.8,y);
  gl_PointSize=2.0+seed.z*5.0;
}`;

const POINT_FS = `precision mediump float;varying float glow;uniform vec3 tint;
void main(){vec2 c=gl_PointCoord-0.5;float a=exp(-dot(c,c)*18.0)*glow;gl_FragColor=vec4(tint*a,a);}`;

/** The 512×512 light study the dome is shaded from. */
function drawMatcap(dark: boolean): HTMLCanvasElement {
  const size = 512;
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = size;
  const ctx = canvas.getContext('2d');
  if (!ctx) return canvas;
  const base = ctx.createRadialGradient(size * 0.38, size * 0.3, size * 0.05, size * 0.5, size * 0.5, size * 0.72);
  if (dark) {
    base.addColorStop(0, '#8a7f74');
    base.addColorStop(0.35, '#3a322d');
    base.addColorStop(0.8, '#161210');
    base.addColorStop(1, '#0b0908');
  } else {
    base.addColorStop(0, '#ffffff');
    base.addColorStop(0.4, '#e9e3d8');
    base.addColorStop(0.85, '#c9bfae');
    base.addColorStop(1, '#b3a793');
  }
  ctx.fillStyle = base;
  ctx.fillRect(0, 0, size, size);
  const rim = ctx.createRadialGradient(size / 2, size / 2, size * 0.36, size / 2, size / 2, size / 2);
  rim.addColorStop(0, 'rgba(255,255,255,0)');
  rim.addColorStop(1, dark ? 'rgba(214,170,120,0.35)' : 'rgba(255,255,255,0.5)');
  ctx.fillStyle = rim;
  ctx.fillRect(0, 0, size, size);
  return canvas;
}

function compile(gl: WebGLRenderingContext, vs: string, fs: string): WebGLProgram | null {
  const program = gl.createProgram();
  if (!program) return null;
  for (const [type, source] of [
    [gl.VERTEX_SHADER, vs],
    [gl.FRAGMENT_SHADER, fs],
  ] as const) {
    const shader = gl.createShader(type);
    if (!shader) return null;
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) return null;
    gl.attachShader(program, shader);
  }
  gl.linkProgram(program);
  return gl.getProgramParameter(program, gl.LINK_STATUS) ? program : null;
}

export interface Backdrop {
  /** Draws one frame at `seconds`; `pointer` is in -1..1 on both axes. */
  draw(seconds: number, pointer: [number, number]): void;
  resize(width: number, height: number, devicePixelRatio: number): void;
  dispose(): void;
}

/** Null when WebGL or a shader is not available; the backdrop then stays empty. */
export function createBackdrop(canvas: HTMLCanvasElement, dark: boolean): Backdrop | null {
  const gl = canvas.getContext('webgl', { premultipliedAlpha: true, alpha: true, antialias: false });
  if (!gl) return null;
  const dome = compile(gl, QUAD_VS, DOME_FS);
  const points = compile(gl, POINT_VS, POINT_FS);
  if (!dome || !points) return null;

  const quad = gl.createBuffer();
  gl.bindBuffer(gl.ARRAY_BUFFER, quad);
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);

  const random = lcg();
  const seeds = new Float32Array(POINT_COUNT * 4);
  for (let i = 0; i < seeds.length; i++) seeds[i] = random();
  const seedBuffer = gl.createBuffer();
  gl.bindBuffer(gl.ARRAY_BUFFER, seedBuffer);
  gl.bufferData(gl.ARRAY_BUFFER, seeds, gl.STATIC_DRAW);

  const texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, drawMatcap(dark));
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);

  const exposure = dark ? 0.96 : 1.16;
  const tint = dark ? [1.0, 0.86, 0.7] : [0.55, 0.45, 0.35];
  const turn: [number, number] = [0, 0];
  const u = (program: WebGLProgram, name: string) => gl.getUniformLocation(program, name);

  return {
    resize(width, height, dpr) {
      const [w, h] = drawingSize(width, height, dpr);
      if (canvas.width !== w || canvas.height !== h) {
        canvas.width = w;
        canvas.height = h;
      }
      gl.viewport(0, 0, w, h);
    },
    draw(seconds, pointer) {
      turn[0] += (pointer[0] * POINTER_X + seconds * SPIN_PER_SECOND - turn[0]) * POINTER_SMOOTHING;
      turn[1] += (pointer[1] * POINTER_Y - turn[1]) * POINTER_SMOOTHING;
      const beat = pulse(seconds);
      gl.clearColor(0, 0, 0, 0);
      gl.clear(gl.COLOR_BUFFER_BIT);
      gl.enable(gl.BLEND);

      gl.useProgram(dome);
      gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
      gl.bindBuffer(gl.ARRAY_BUFFER, quad);
      const a = gl.getAttribLocation(dome, 'a');
      gl.enableVertexAttribArray(a);
      gl.vertexAttribPointer(a, 2, gl.FLOAT, false, 0, 0);
      gl.uniform2f(u(dome, 'res'), canvas.width, canvas.height);
      gl.uniform1f(u(dome, 'time'), seconds);
      gl.uniform2f(u(dome, 'turn'), turn[0], turn[1]);
      gl.uniform1f(u(dome, 'pulse'), beat);
      gl.uniform1f(u(dome, 'exposure'), exposure);
      gl.uniform1i(u(dome, 'matcap'), 0);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
      gl.disableVertexAttribArray(a);

      gl.useProgram(points);
      gl.blendFunc(gl.ONE, gl.ONE);
      gl.bindBuffer(gl.ARRAY_BUFFER, seedBuffer);
      const s = gl.getAttribLocation(points, 'seed');
      gl.enableVertexAttribArray(s);
      gl.vertexAttribPointer(s, 4, gl.FLOAT, false, 0, 0);
      gl.uniform1f(u(points, 'time'), seconds);
      gl.uniform1f(u(points, 'pulse'), beat);
      gl.uniform3f(u(points, 'tint'), tint[0], tint[1], tint[2]);
      gl.drawArrays(gl.POINTS, 0, POINT_COUNT);
      gl.disableVertexAttribArray(s);
    },
    // Resources are freed but the context is kept: a remount on the same
    // canvas gets the same context back and must still be able to draw.
    dispose() {
      gl.deleteBuffer(quad);
      gl.deleteBuffer(seedBuffer);
      gl.deleteTexture(texture);
      gl.deleteProgram(dome);
      gl.deleteProgram(points);
    },
  };
}
